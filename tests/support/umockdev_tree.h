#pragma once
// Lays a umockdev recording out as the kernel lays out sysfs, below a root:
// each device ("P:") a directory under sys/, its attributes ("A:", text with
// \n and \\ escapes; "H:", hex) files, its links ("L:") relative symlinks and
// its properties ("E:") the uevent file. Then the class and bus links the
// recording leaves out: sys/class/typec/<name> for ports, partners, cables
// and plugs, sys/bus/typec/devices/<name> for alternate modes and
// sys/class/usb_power_delivery/<name> for PD objects. Recorded nodes that
// have no subsystem on a real kernel (given a made-up "typecfake_..." one)
// stay plain directories.

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace umockdev {

namespace detail {

inline std::string unescaped(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return out;
}

inline std::string unhexed(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2)
        out += char(std::stoi(s.substr(i, 2), nullptr, 16));
    return out;
}

inline void write(const std::filesystem::path& at, const std::string& bytes) {
    std::filesystem::create_directories(at.parent_path());
    std::ofstream(at, std::ios::binary | std::ios::trunc) << bytes;
}

inline void link(const std::filesystem::path& at, const std::filesystem::path& target) {
    std::filesystem::create_directories(at.parent_path());
    std::error_code ec;
    std::filesystem::remove(at, ec);
    std::filesystem::create_symlink(target, at);
}

} // namespace detail

// False when the recording cannot be read.
inline bool layOut(const std::string& recording, const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::ifstream in(recording);
    if (!in) return false;
    struct Device {
        fs::path dir;
        std::string uevent, devtype;
    };
    std::vector<Device> devices;
    for (std::string line; std::getline(in, line);) {
        if (line.size() < 3 || line[1] != ':') continue;
        const std::string rest = line.substr(3);
        if (line[0] == 'P') {
            devices.push_back({root / "sys" / fs::path(rest).relative_path(), {}, {}});
            fs::create_directories(devices.back().dir);
            continue;
        }
        if (devices.empty()) continue;
        Device& d = devices.back();
        const auto eq = rest.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = rest.substr(0, eq), value = rest.substr(eq + 1);
        switch (line[0]) {
        case 'E':
            d.uevent += rest + "\n";
            if (key == "DEVTYPE") d.devtype = value;
            break;
        case 'A':
            detail::write(d.dir / key, detail::unescaped(value));
            break;
        case 'H':
            detail::write(d.dir / key, detail::unhexed(value));
            break;
        case 'L':
            detail::link(d.dir / key, value);
            break;
        }
    }
    for (const Device& d : devices) {
        detail::write(d.dir / "uevent", d.uevent);
        const std::string name = d.dir.filename().string();
        fs::path at;
        if (d.devtype == "typec_port" || d.devtype == "typec_partner" ||
            d.devtype == "typec_cable" || d.devtype == "typec_plug")
            at = root / "sys/class/typec" / name;
        else if (d.devtype == "typec_alternate_mode")
            at = root / "sys/bus/typec/devices" / name;
        else if (d.devtype == "usb_power_delivery")
            at = root / "sys/class/usb_power_delivery" / name;
        else
            continue;
        fs::create_directories(at.parent_path());
        detail::link(at, fs::relative(d.dir, at.parent_path()));
    }
    return true;
}

} // namespace umockdev
