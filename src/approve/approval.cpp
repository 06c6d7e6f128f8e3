/*
 * Builds the boltctl command shown to the user; a uid longer than 64 characters, empty, or
 * containing anything but letters, digits and '-' appears as an ellipsis.
 */
#include "approve/approval.h"

#include <algorithm>
#include <cctype>

namespace approve {

std::string command(const std::string& uid, Mode mode) {
    const bool plain = !uid.empty() && uid.size() <= 64 &&
                       std::all_of(uid.begin(), uid.end(),
                                   [](unsigned char c) { return std::isalnum(c) || c == '-'; });
    const std::string id = plain ? uid : std::string("\u2026");
    if (mode == Mode::Always) return "boltctl enroll --policy auto " + id;
    return "boltctl authorize " + id;
}

} // namespace approve
