// The claimed top rate from arbitrary Binary Object Stores: any bytes, any
// lengths. A claim must be one of the three rates the decoder knows, and
// only a store whose header fits the bytes can claim anything.

#include "hardware/hardware.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const reg::Bytes bos(data, data + size);
    const auto claim = Hardware::bosClaim(bos);
    if (!claim) return 0;
    if (*claim != 480e6 && *claim != 5e9 && *claim != 10e9) std::abort();
    if (size < 5 || std::size_t(data[2] | data[3] << 8) > size) std::abort();
    return 0;
}
