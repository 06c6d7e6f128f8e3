// The UAS test over arbitrary raw descriptor lists: any bytes, any lengths,
// zero lengths that would loop. The walk must end, and only a list whose
// every descriptor fits the bytes exactly can answer at all.

#include "hardware/hardware.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const reg::Bytes raw(data, data + size);
    const auto uas = Hardware::uasSetting(raw);
    if (!uas) return 0;
    if (size < 18 || data[0] != 18 || data[1] != 1) std::abort();
    std::size_t at = 0;
    bool seen = false;
    while (at < size) {
        if (data[at] < 2 || data[at] > size - at) std::abort();
        if (data[at + 1] == 4 && data[at + 5] == 8 && data[at + 6] == 6 && data[at + 7] == 0x62)
            seen = true;
        at += data[at];
    }
    if (seen != *uas) std::abort();
    return 0;
}
