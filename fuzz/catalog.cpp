// Message catalogues (.mo files): any bytes are refused or give a catalogue
// whose lookups stay inside it, whose plural index stays below the number of
// forms, and whose work is bounded by its size (libFuzzer's -timeout and
// -rss_limit_mb catch the rest).

#include "model/catalog.h"

#include <cstdlib>
#include <string>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string why;
    const auto c = i18n::Catalog::parse(bytes, &why);
    check(bool(c) == why.empty());
    if (!c) return 0;
    const auto& rule = c->plural();
    for (unsigned long n : {0UL, 1UL, 2UL, 5UL, 11UL, 21UL, 101UL, 1000000UL, ~0UL})
        check(rule.index(n) < rule.count());
    // Keys a catalogue of this program holds, and the input's own first bytes
    // (a msgid the input may well carry).
    for (std::string_view key : {std::string_view("Display"), std::string_view("%1 file"),
                                 bytes.substr(28, 8), bytes.substr(size / 2, 4)}) {
        if (const auto t = c->find(key)) check(t->size() <= i18n::Catalog::maxText);
        for (unsigned long n : {0UL, 1UL, 2UL, 5UL})
            if (const auto t = c->find(key, n))
                check(!t->empty() && t->size() <= i18n::Catalog::maxText);
    }
    return 0;
}
