/*
 * Serializes screens to lines of text and parses them back. The first line is the main index, and
 * each later line holds a flag, four frame numbers printed with 17 significant digits so doubles
 * read back exactly, and the name.
 */
#include "screens/text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace geom {

std::string toText(const Screens& s) {
    std::string out = std::to_string(s.main ? std::int64_t(*s.main) : -1) + "\n";
    char buf[160];
    for (const auto& screen : s.list) {
        std::snprintf(buf, sizeof buf, "%d %.17g %.17g %.17g %.17g ", screen.builtIn ? 1 : 0,
                      screen.frame.x, screen.frame.y, screen.frame.w, screen.frame.h);
        out += buf;
        // The name runs to the line's end, so dropping control characters keeps newlines in it
        // from splitting the line.
        for (char ch : screen.name)
            if (static_cast<unsigned char>(ch) >= 0x20) out += ch;
        out += "\n";
    }
    return out;
}

Screens fromText(const std::string& in) {
    Screens s;
    std::istringstream lines(in);
    std::string line;
    if (!std::getline(lines, line)) return {};
    const long long main = std::atoll(line.c_str());
    while (std::getline(lines, line)) {
        Screen screen;
        int builtIn = 0, used = 0;
        // %n records where the numbers end, so the rest of the line becomes the name; any line
        // with fewer than five numbers rejects the whole text.
        if (std::sscanf(line.c_str(), "%d %lf %lf %lf %lf %n", &builtIn, &screen.frame.x,
                        &screen.frame.y, &screen.frame.w, &screen.frame.h, &used) < 5)
            return {};
        screen.builtIn = builtIn != 0;
        screen.name = line.substr(std::size_t(used));
        s.list.push_back(std::move(screen));
    }
    // A negative or out-of-range index, such as -1, leaves main unset.
    if (main >= 0 && std::size_t(main) < s.list.size()) s.main = std::size_t(main);
    return s;
}

} // namespace geom
