// Every real monitor's EDID in the shared data gives the name a standard
// decoder reads (its `expect`, or one of the answers in `also`).

#include "hardware/hardware.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// The file holds one JSON object per line in its "edids" array; each field
// this test needs is a string or a list of strings and nulls.
struct Line {
    // The line being read and a cursor into it; each reader moves at past what it consumed.
    std::string_view s;
    std::size_t at = 0;

    std::optional<std::string> string() {
        if (at >= s.size() || s[at] != '"') return std::nullopt;
        std::string out;
        for (++at; at < s.size() && s[at] != '"'; ++at) {
            if (s[at] != '\\') {
                out += s[at];
                continue;
            }
            const char c = s[++at];
            if (c == 'u') {
                const unsigned u = std::stoul(std::string(s.substr(at + 1, 4)), nullptr, 16);
                at += 4;
                if (u < 0x80)
                    out += char(u);
                else if (u < 0x800)
                    out += char(0xc0 | u >> 6), out += char(0x80 | (u & 0x3f));
                else
                    out += char(0xe0 | u >> 12), out += char(0x80 | (u >> 6 & 0x3f)),
                        out += char(0x80 | (u & 0x3f));
            } else {
                out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
            }
        }
        // Steps past the closing quote so the cursor is ready for whatever follows.
        ++at;
        return out;
    }

    bool seek(std::string_view key) {
        const auto k = s.find("\"" + std::string(key) + "\": ");
        if (k == std::string_view::npos) return false;
        // Skips the key's two quotes, the colon and the space: key size + 4 past the match.
        at = k + key.size() + 4;
        return true;
    }

    std::optional<std::string> field(std::string_view key) {
        return seek(key) ? string() : std::nullopt;
    }

    // A list of strings; null reads as an absent name.
    std::vector<std::optional<std::string>> list(std::string_view key) {
        std::vector<std::optional<std::string>> out;
        // A missing key, or a value that is not a list, gives an empty list.
        if (!seek(key) || s[at] != '[') return out;
        ++at;
        while (at < s.size() && s[at] != ']') {
            if (s.substr(at, 4) == "null") {
                out.push_back(std::nullopt);
                at += 4;
            } else if (auto v = string()) {
                out.push_back(v);
            } else {
                // Anything other than a string or null ends the list early.
                break;
            }
            // Skips the comma and spaces between items.
            while (at < s.size() && (s[at] == ',' || s[at] == ' '))
                ++at;
        }
        return out;
    }
};

reg::Bytes unhex(std::string_view h) {
    reg::Bytes b;
    // Takes two hex digits per byte; a trailing odd digit is dropped.
    for (std::size_t i = 0; i + 1 < h.size(); i += 2)
        b.push_back(std::uint8_t(std::stoul(std::string(h.substr(i, 2)), nullptr, 16)));
    return b;
}

TEST(RealEdids, EveryNameAsAStandardDecoderReadsIt) {
    const std::string path = std::string(PLUGSCOPE_REAL_DATA) + "/edids.json";
    std::ifstream in(path);
    // Without the data file the test is skipped rather than failed.
    if (!in) GTEST_SKIP() << "no real EDIDs at " << path << " (set PLUGSCOPE_REAL_DATA)";
    int seen = 0;
    for (std::string text; std::getline(in, text);) {
        Line line{text};
        const auto hex = line.field("hex");
        if (!hex) continue;
        ++seen;
        const auto expect = line.field("expect");
        auto answers = line.list("also");
        // expect goes first; when it is absent, nullopt joins the answers, so a decoder that reads
        // no name counts as right.
        answers.insert(answers.begin(), expect);
        const auto got = Hardware::edidName(unhex(*hex));
        const bool right = std::find(answers.begin(), answers.end(), got) != answers.end();
        EXPECT_TRUE(right) << line.field("file").value_or("?") << " ("
                           << line.field("kind").value_or("?") << "): read \""
                           << got.value_or("(none)") << "\", expected \"" << expect.value_or("")
                           << "\"";
    }
    // Guards against a file without a single hex field passing vacuously.
    EXPECT_GT(seen, 0) << path << " holds no EDIDs";
}

} // namespace
