// The sysfs registry's power facts: the partner's USB PD source capabilities
// and the port's power role and Type-C current level (as port properties),
// and the Type-C power supplies in sys/class/power_supply ("IOPortPowerSupply"),
// each tied to its port and read the way its driver fills it.
#include "hardware/sysfs/sysfs_registry.h"

#include "hardware/names.h"
#include "hardware/sysfs/sysfs_util.h"
#include "model/utf8.h"

#include <algorithm>

namespace reg {

using namespace sysfs_detail;

namespace {

// The parent device of a class device: its "device" link, else the
// directory that holds the class directory ("<dev>/typec/port0").
std::string grandparent(std::string_view path) {
    for (int i = 0; i < 2; ++i) {
        const auto slash = path.rfind('/');
        if (slash == std::string_view::npos) return {};
        path = path.substr(0, slash);
    }
    return std::string(path);
}

// Re-encodes one sysfs PDO directory as the PDO word of USB PD 3.2 (fixed,
// variable, battery, PPS and SPR AVS objects); nothing when a value is
// missing or does not fit.
// A sink object holds the operational current (power, for a battery) where a
// source object holds the maximum; the word's layout is the same.
template <class Get>
std::optional<std::uint32_t> pdoWord(std::string_view type, const Get& get, bool sink = false) {
    const auto field = [&](std::string_view file, std::string_view unit, std::uint32_t step,
                           std::uint32_t max) -> std::optional<std::uint32_t> {
        const auto text = get(file);
        const auto v = text ? sysfs::parseUnit(*text, unit) : std::nullopt;
        if (!v || *v / step > max) return std::nullopt;
        return *v / step;
    };
    using namespace sysfs;
    if (type == FixedSupply) {
        const auto v = field(PdoVoltage, MilliVolt, 50, 1023);
        const auto i = field(sink ? PdoOperationalCurrent : PdoMaxCurrent, MilliAmp, 10, 1023);
        if (!v || !i) return std::nullopt;
        return *v << 10 | *i;
    }
    if (type == VariableSupply || type == BatterySupply) {
        const bool battery = type == BatterySupply;
        const auto hi = field(PdoMaxVoltage, MilliVolt, 50, 1023);
        const auto lo = field(PdoMinVoltage, MilliVolt, 50, 1023);
        const auto x =
            battery ? field(sink ? PdoOperationalPower : PdoMaxPower, MilliWatt, 250, 1023)
                    : field(sink ? PdoOperationalCurrent : PdoMaxCurrent, MilliAmp, 10, 1023);
        if (!hi || !lo || !x) return std::nullopt;
        return (battery ? 1u : 2u) << 30 | *hi << 20 | *lo << 10 | *x;
    }
    if (type == ProgrammableSupply) {
        const auto hi = field(PdoMaxVoltage, MilliVolt, 100, 255);
        const auto lo = field(PdoMinVoltage, MilliVolt, 100, 255);
        const auto i = field(PdoMaxCurrent, MilliAmp, 50, 127);
        if (!hi || !lo || !i) return std::nullopt;
        return 3u << 30 | *hi << 17 | *lo << 8 | *i;
    }
    if (type == AdjustableSupply) {
        const auto to15 = field(PdoMaxCurrent15V, MilliAmp, 10, 1023);
        const auto to20 = field(PdoMaxCurrent20V, MilliAmp, 10, 1023);
        if (!to15 || !to20) return std::nullopt;
        return 3u << 30 | 2u << 28 | *to15 << 10 | *to20;
    }
    return std::nullopt; // newer kinds of supply stay opaque
}

} // namespace

std::optional<std::string> SysfsRegistry::parentDevice(const std::string& path) {
    if (auto d = subdir(path, sysfs::Device)) return d;
    std::string up = grandparent(path);
    if (up.empty()) return std::nullopt;
    return up;
}

std::optional<Value> SysfsRegistry::portPowerProperty(int e, std::string_view key) {
    const std::string& path = entries_[e].path;
    if (key == names::PowerRole) {
        const auto text = read(path, sysfs::PowerRole);
        const auto role = text ? sysfs::bracketed(*text) : std::nullopt;
        if (!role) return std::nullopt;
        return Value(std::string(*role));
    }
    if (key == names::CurrentLevel) {
        const auto mode = read(path, sysfs::PowerOperationMode);
        if (mode == sysfs::Current1500) return Value::integer(1500);
        if (mode == sysfs::Current3000) return Value::integer(3000);
        return std::nullopt;
    }
    if (key == names::PortSinkCapabilities || key == names::PortSourceCapabilities) {
        const auto own = subdir(path, sysfs::UsbPowerDelivery);
        if (!own) return std::nullopt;
        return capabilities(*own, key == names::PortSinkCapabilities ? sysfs::SinkCapabilities
                                                                     : sysfs::SourceCapabilities);
    }
    if (key != names::SourceCapabilities) return std::nullopt;
    const auto p = partner(e);
    const auto pd = p ? subdir(*p, sysfs::UsbPowerDelivery) : std::nullopt;
    if (!pd) return std::nullopt;
    return capabilities(*pd, sysfs::SourceCapabilities);
}

// A PD object's source or sink capabilities as PDO words; nothing when it
// has none that decode.
std::optional<Value> SysfsRegistry::capabilities(const std::string& object,
                                                 std::string_view which) {
    const auto caps = subdir(object, which);
    if (!caps) return std::nullopt;
    const bool sink = which == sysfs::SinkCapabilities;
    std::vector<Bytes> words;
    for (const auto& name : list(*caps)) {
        const auto colon = name.find(':');
        if (colon == std::string::npos || !sysfs::parseDecimal(name.substr(0, colon))) continue;
        const auto pdo = subdir(*caps, name);
        if (!pdo) continue;
        const auto word = pdoWord(
            std::string_view(name).substr(colon + 1),
            [&](std::string_view file) { return read(*pdo, file); }, sink);
        if (word) words.push_back(littleEndian(*word));
    }
    if (words.empty()) return std::nullopt;
    return Value(std::move(words));
}

void SysfsRegistry::loadSupplies() {
    if (supplies_) return;
    supplies_.emplace();
    loadTypec();
    const auto cls = dir(sysfs::PowerSupplyClass);
    if (!cls || ports_->empty() || usbSide_) return;
    // Ports by parent device, in port order: UCSI numbers its connectors in
    // that order, TCPM has one port per device.
    std::vector<int> ordered = *ports_;
    std::sort(ordered.begin(), ordered.end(),
              [&](int a, int b) { return entries_[a].port < entries_[b].port; });
    std::vector<std::pair<std::string, int>> parents;
    for (int p : ordered)
        if (auto d = parentDevice(entries_[p].path)) parents.emplace_back(*d, p);

    for (const auto& name : list(*cls)) {
        // Batteries and mains adapters are not looked into.
        if (!name.starts_with(sysfs::CrosSupplyPrefix) &&
            !name.starts_with(sysfs::UcsiSupplyPrefix) &&
            !name.starts_with(sysfs::TcpmSupplyPrefix))
            continue;
        const auto path = subdir(*cls, name);
        if (!path) continue;
        int port = -1;
        if (name.starts_with(sysfs::CrosSupplyPrefix)) {
            // The EC's port index counts the Type-C ports from 0.
            const auto n = numbered(name, sysfs::CrosSupplyPrefix);
            if (n && *n < ordered.size()) port = ordered[*n];
        } else if (name.starts_with(sysfs::UcsiSupplyPrefix) ||
                   name.starts_with(sysfs::TcpmSupplyPrefix)) {
            const bool ucsi = name.starts_with(sysfs::UcsiSupplyPrefix);
            const auto parent = parentDevice(*path);
            if (!parent) continue;
            const std::string devName(baseName(*parent));
            const std::string prefix =
                std::string(ucsi ? sysfs::UcsiSupplyPrefix : sysfs::TcpmSupplyPrefix) + devName;
            if (!name.starts_with(prefix)) continue;
            const auto con = ucsi
                                 ? sysfs::parseDecimal(std::string_view(name).substr(prefix.size()))
                                 : std::optional<std::uint32_t>(name == prefix ? 1 : 0);
            if (!con || *con == 0) continue;
            std::uint32_t k = 0;
            for (const auto& [d, p] : parents)
                if (d == *parent && ++k == *con) port = p;
        }
        if (port < 0) continue;
        const int before = int(entries_.size());
        const int id = add(Kind::Supply, name, *path);
        if (id < before) continue;
        entries_[id].port = entries_[port].port;
        supplies_->push_back(id);
    }
}

// Voltage and current in mV and mA as each driver fills its supply; nothing
// while the supply is offline (this machine not sinking, or unplugged).
std::optional<Value> SysfsRegistry::supplyProperty(int e, std::string_view key) {
    const Entry& en = entries_[e];
    if (key == names::ParentPortNumber) return Value::integer(std::int64_t(en.port) + 1);
    if (key != names::Voltage && key != names::Current) return std::nullopt;
    const auto number = [&](std::string_view file) -> std::optional<double> {
        const auto text = read(en.path, file);
        const auto v = text ? sysfs::parseDecimal(*text) : std::nullopt;
        if (!v) return std::nullopt;
        return *v / 1000.0; // µ to milli
    };
    const auto online = read(en.path, sysfs::Online);
    if (!online || online == "0" || !sysfs::parseDecimal(*online)) return std::nullopt;

    std::optional<double> mv, ma;
    if (en.name.starts_with(sysfs::UcsiSupplyPrefix)) {
        const auto type = read(en.path, sysfs::UsbType);
        const bool pd = type && (type->find(sysfs::UsbTypePd) != std::string::npos ||
                                 type->find(sysfs::UsbTypePps) != std::string::npos);
        if (pd) {
            mv = number(sysfs::VoltageNow);
            ma = number(sysfs::CurrentNow);
        } else {
            mv = sysfs::TypecVolts * 1000;
            ma = number(sysfs::CurrentMax);
        }
    } else if (en.name.starts_with(sysfs::TcpmSupplyPrefix)) {
        mv = number(sysfs::VoltageNow);
        ma = number(sysfs::CurrentNow);
    } else {
        mv = number(sysfs::VoltageNow);
        ma = number(sysfs::CurrentMax);
    }
    const auto v = key == names::Voltage ? mv : ma;
    if (!v) return std::nullopt;
    return Value::real(*v);
}

void SysfsRegistry::loadBatteries() {
    if (batteries_) return;
    batteries_.emplace();
    const auto cls = dir(sysfs::PowerSupplyClass);
    if (!cls) return;
    for (const auto& name : list(*cls)) {
        if (!numbered(name, sysfs::BatteryPrefix)) continue;
        const auto path = subdir(*cls, name);
        if (!path || read(*path, sysfs::Type) != sysfs::BatteryType) continue;
        const int before = int(entries_.size());
        const int id = add(Kind::Battery, name, *path);
        if (id < before) continue;
        batteries_->push_back(id);
    }
}

std::optional<Value> SysfsRegistry::batteryProperty(int e, std::string_view key) {
    const std::string& path = entries_[e].path;
    if (key == names::BatteryStatus) {
        const auto status = read(path, sysfs::Status);
        if (!status) return std::nullopt;
        return Value(text::validUtf8(*status));
    }
    const auto percent = [&](std::string_view file) -> std::optional<Value> {
        const auto text = read(path, file);
        const auto v = text ? sysfs::parseDecimal(*text) : std::nullopt;
        if (!v || *v > 100) return std::nullopt;
        return Value::integer(*v);
    };
    if (key == names::BatteryCapacity) return percent(sysfs::Capacity);
    if (key == names::ChargeLimit) return percent(sysfs::ChargeEndThreshold);
    return std::nullopt;
}

} // namespace reg
