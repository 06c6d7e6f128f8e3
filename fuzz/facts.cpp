// Power data objects and EDID names from arbitrary bytes: a top offer is a
// finite, positive power within what the PDO fields can hold; a monitor name
// is printable ASCII without spaces at either end: descriptor texts (up to
// four of 13 bytes joined), an extension's name (a DisplayID string holds at
// most 255 bytes), or "ABC 12EF".

#include "hardware/hardware.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::vector<reg::Bytes> words(in.ConsumeIntegralInRange<std::size_t>(0, 10));
    for (auto& w : words)
        w = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 5));
    const reg::Bytes edid = in.ConsumeRemainingBytes<std::uint8_t>();

    if (const auto top = Hardware::topOffer(words)) {
        // Fixed 51.15 V x 10.23 A is the largest any field allows.
        if (!(top->watts > 0 && top->watts <= 524) || !std::isfinite(top->volts) ||
            !std::isfinite(top->amps))
            std::abort();
    }
    if (const auto name = Hardware::edidName(edid)) {
        if (name->empty() || name->size() > 255 || edid.size() < 128 || name->front() == ' ' ||
            name->back() == ' ')
            std::abort();
        for (char c : *name)
            if (c < 0x20 || c > 0x7e) std::abort();
    }
    return 0;
}
