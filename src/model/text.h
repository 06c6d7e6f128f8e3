#pragma once
// The Unicode work on texts: canonical composition, case, and control
// characters. Every function takes any bytes; ill-formed UTF-8 is read as
// U+FFFD first (text::validUtf8).

#include <string>
#include <string_view>

namespace text {

// Unicode normalization form C.
std::string nfc(std::string_view s);
// The whole text in lower case, with Unicode's full case mapping.
std::string lower(std::string_view s);
// The first character in upper case with Unicode's full case mapping
// ("ß" -> "SS"), the rest unchanged.
std::string upperFirst(std::string_view s);
// True when `s` begins with `prefix`, compared under Unicode case folding.
bool startsCaseless(std::string_view s, std::string_view prefix);
// Control characters (general category Cc: C0, DEL, C1), bidirectional
// controls (U+202A-202E, U+2066-2069, U+200E, U+200F, U+061C), the line and
// paragraph separators (U+2028, U+2029) and zero-width characters (U+200B-200D,
// U+2060, U+FEFF) replaced by U+FFFD: what a terminal or a card shows is
// what is there.
std::string controlsReplaced(std::string_view s);

} // namespace text
