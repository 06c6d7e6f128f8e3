#pragma once
// Ports and a screen shared by the overlay tests.

#include "model/lang.h"
#include "model/port.h"
#include "screens/screens.h"

#include <string>

namespace testports {

// The built-in screen of a 1512 x 982 notebook.
inline geom::Screens notebook() {
    return geom::Screens{{geom::Screen{"eDP-1", geom::Rect{0, 0, 1512, 982}, true}}, 0};
}

inline Device disk(std::string name, double bps, std::vector<std::string> volumes) {
    Device d;
    d.name = std::move(name);
    d.bps = bps;
    d.volumes = std::move(volumes);
    return d;
}

inline PortState empty(std::int64_t n = 1, std::string location = "left-back") {
    return PortState(n, true, "u1", std::move(location));
}

inline PortState slowDisk(std::int64_t n = 1, std::string location = "left-back") {
    return PortState(n, true, "u2", std::move(location), {}, Cable{"5 Gb/s", 5e9, 60},
                     {disk("T7", 4.8e8, {"Backup", "Photos"})});
}

inline PortState fastDisk(std::int64_t n = 1, std::string location = "left-back") {
    return PortState(n, true, "u3", std::move(location), {}, Cable{"10 Gb/s", 1e10, 60},
                     {disk("SSD", 1e10, {"Projects"})});
}

// German or English, as the test run's language says.
inline std::string T(const char* de, const char* en) {
    return german() ? de : en;
}

} // namespace testports
