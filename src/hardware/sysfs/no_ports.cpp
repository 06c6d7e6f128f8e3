#include "hardware/sysfs/no_ports.h"

#include "model/lang.h"
#include "model/utf8.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

namespace NoPorts {

namespace {

std::string classDir(const std::string& root) {
    std::string dir = root;
    while (!dir.empty() && dir.back() == '/')
        dir.pop_back();
    return dir + "/sys/class/typec";
}

} // namespace

Typec look(const std::string& root) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path dir = classDir(root);
    if (!fs::is_directory(dir, ec)) return Typec::Missing;
    fs::directory_iterator it(dir, ec);
    if (ec) return Typec::Unreadable;
    return it == fs::directory_iterator() ? Typec::Empty : Typec::Unreadable;
}

std::string line(Typec state, const std::string& dir) {
    std::string shown;
    for (char c : text::validUtf8(dir)) {
        const unsigned char u = static_cast<unsigned char>(c);
        shown += (u < 0x20 || u == 0x7F) ? '?' : c;
    }
    std::string why;
    switch (state) {
    case Typec::Missing:
        why = i18n::fill(i18n::tr("%1 is missing (the kernel's USB Type-C class is not loaded) and "
                                  "the firmware marks no USB port as external"),
                         {shown});
        break;
    case Typec::Empty:
        why = i18n::fill(i18n::tr("%1 is empty and the firmware marks no USB port as external"),
                         {shown});
        break;
    case Typec::Unreadable:
        why = i18n::fill(i18n::tr("%1 holds no readable port"), {shown});
        break;
    }
    return "plugscope: " +
           i18n::fill(i18n::tr("no USB-C ports found: %1; see the README, section \"%2\""),
                      {why, readmeSection}) +
           "\n";
}

std::string line(const std::string& root) {
    return line(look(root), classDir(root));
}

std::function<std::vector<PortState>()> sayingOnce(std::function<std::vector<PortState>()> scan,
                                                   std::string root) {
    return [scan = std::move(scan), root = std::move(root), first = true]() mutable {
        std::vector<PortState> ports = scan();
        if (std::exchange(first, false) && ports.empty()) std::fputs(line(root).c_str(), stderr);
        return ports;
    };
}

} // namespace NoPorts
