// Cable identity decoding from arbitrary Discover Identity VDO lists: any
// number of VDOs of any length, any product type, any PD revision text.
// A decoded cable must be one of the rates and power ratings the decoder knows.

#include "hardware/hardware.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const auto type = in.ConsumeIntegral<std::int64_t>();
    const std::string revision = in.ConsumeRandomLengthString(8);
    std::vector<reg::Bytes> vdos(in.ConsumeIntegralInRange<std::size_t>(0, 8));
    for (auto& vdo : vdos)
        vdo = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 8));

    const auto cable = Hardware::decode(vdos, type, revision);
    if (!cable) return 0;
    if (type != 3 && type != 4) std::abort();
    if (cable->watts != 60 && cable->watts != 100 && cable->watts != 240) std::abort();
    if (!(cable->bps >= 480e6 && cable->bps <= 80e9) || cable->speed.empty()) std::abort();
    return 0;
}
