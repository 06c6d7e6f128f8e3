#pragma once
// Text that came from outside (sysfs attributes, volume names, command-line
// words) made into valid UTF-8 before anything shows or writes it.

#include <string>
#include <string_view>

namespace text {

// `s` as valid UTF-8: each maximal ill-formed subpart replaced by U+FFFD.
std::string validUtf8(std::string_view s);

} // namespace text
