// Everything said about a port, from records with arbitrary fields: rates
// that are zero, negative, subnormal, huge, infinite or NaN, odd location
// words and names that are not UTF-8, supplies of any volts, amperes and
// watts. Every description must come out without undefined behaviour, in
// both languages; whole watts are never zero or negative.

#include "model/port.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <limits>

namespace {

double rate(FuzzedDataProvider& in) {
    static constexpr double special[] = {0.0,
                                         -1.0,
                                         1.5e6,
                                         480e6,
                                         5e9,
                                         40e9,
                                         1e300,
                                         -1e300,
                                         std::numeric_limits<double>::denorm_min(),
                                         std::numeric_limits<double>::max(),
                                         std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(),
                                         std::numeric_limits<double>::quiet_NaN()};
    if (in.ConsumeBool()) return in.PickValueInArray(special);
    double d;
    const auto bytes = in.ConsumeBytes<std::uint8_t>(sizeof d);
    if (bytes.size() < sizeof d) return 0;
    std::memcpy(&d, bytes.data(), sizeof d);
    return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    PortState p(in.ConsumeIntegral<std::int64_t>(), in.ConsumeBool());
    p.location = in.ConsumeRandomLengthString(24);
    for (std::size_t i = in.ConsumeIntegralInRange<std::size_t>(0, 3); i > 0; --i)
        p.transports.push_back(in.ConsumeBool() ? "CIO" : in.ConsumeRandomLengthString(6));
    if (in.ConsumeBool()) p.cable = Cable{in.ConsumeRandomLengthString(12), rate(in), 60};
    for (std::size_t i = in.ConsumeIntegralInRange<std::size_t>(0, 4); i > 0; --i) {
        Device d{
            in.ConsumeRandomLengthString(16), rate(in), {}, in.ConsumeIntegral<std::uint32_t>()};
        for (std::size_t v = in.ConsumeIntegralInRange<std::size_t>(0, 3); v > 0; --v)
            d.volumes.push_back(in.ConsumeRandomLengthString(12));
        // What the device claims, hubs, and the connector's shape.
        if (in.ConsumeBool()) d.claim = rate(in);
        d.hub = in.ConsumeBool();
        p.devices.push_back(std::move(d));
    }
    // Power, display and dock facts with the same odd numbers.
    auto supply = [&](double v, double a) {
        return Supply{v, a, in.ConsumeBool() ? v * a : rate(in)};
    };
    if (in.ConsumeBool()) {
        Power power;
        if (in.ConsumeBool()) power.offer = supply(rate(in), rate(in));
        if (in.ConsumeBool()) power.now = supply(rate(in), rate(in));
        p.power = power;
    }
    if (in.ConsumeBool()) p.display = Monitor{in.ConsumeRandomLengthString(14)};
    if (in.ConsumeBool())
        p.dock = Dock{in.ConsumeRandomLengthString(8), in.ConsumeRandomLengthString(8),
                      in.ConsumeIntegralInRange<int>(0, 8), rate(in)};
    p.usb2Only = in.ConsumeBool();
    p.dpOnly = in.ConsumeBool();

    // The language comes from the environment once per process: scripts/fuzz.sh
    // runs this target once in English and once in German.
    (void)p.place();
    (void)p.speedText();
    (void)p.detail();
    (void)p.verdict();
    (void)p.slowStorage();
    if (p.cable) (void)PortState::fmt(p.cable->bps);
    if (const auto w = p.chargingWatts(); w && *w <= 0) __builtin_trap();
    if (p.power)
        for (const auto& s : {p.power->offer, p.power->now})
            if (s) {
                (void)PortState::quantity(s->volts);
                (void)PortState::quantity(s->amps);
                if (const auto w = PortState::wholeWatts(s->watts); w && *w <= 0) __builtin_trap();
            }
    if (p.dock) (void)PortState::fmt(p.dock->bps());
    for (const auto& d : p.devices) {
        (void)PortState::fmt(d.bps);
        (void)PortState::copyTime(d.bps);
        (void)PortState::realMBs(d.bps);
        if (!(d == d) && d.bps == d.bps) __builtin_trap(); // only a NaN rate is unequal to itself
    }
    return 0;
}
