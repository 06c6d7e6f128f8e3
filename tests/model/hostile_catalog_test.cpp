// The program with crafted catalogues (PLUGSCOPE_LOCALEDIR): each one that
// once crashed it, held it for seconds or blocked it for good is refused,
// named in one line on standard error, and the program runs in English.

#include "model/mo.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Owns a fresh temporary locale folder with an empty xx/LC_MESSAGES inside it, and removes the
// whole tree when the object goes out of scope.
class CatalogueDir {
public:
    CatalogueDir() {
        std::string templ = (fs::temp_directory_path() / "plugscope-locale-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place and creates the folder; if that fails the test
        // aborts rather than use a path it did not create.
        if (!mkdtemp(templ.data())) std::abort();
        dir_ = templ;
        fs::create_directories(dir_ / "xx" / "LC_MESSAGES");
    }
    ~CatalogueDir() {
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string dir() const { return dir_.string(); }
    // The path where the program looks for the xx catalogue; nothing exists there until a case's
    // make writes it.
    std::string mo() const { return (dir_ / "xx" / "LC_MESSAGES" / "plugscope.mo").string(); }

private:
    fs::path dir_;
};

// "xx" has a catalogue only in the test's folder: without it the program
// speaks English.
ProgramResult version(const std::string& localeDir) {
    // The environment is pinned so that, apart from the catalogue under localeDir, nothing else
    // varies between runs.
    return runProgram({PLUGSCOPE_BINARY, "--version"},
                      {{"PLUGSCOPE_LOCALEDIR", localeDir},
                       {"LANGUAGE", "xx"},
                       {"LANG", "C.UTF-8"},
                       {"LC_ALL", std::nullopt},
                       {"LC_MESSAGES", std::nullopt},
                       {"DISPLAY", std::nullopt},
                       {"WAYLAND_DISPLAY", std::nullopt}},
                      20);
}

void write(const std::string& path, const std::string& bytes) {
    // The temporary stream is flushed and closed at the end of this statement, before the program
    // is started.
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(HostileCatalogues, RefusedInOneLineAndEnglish) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        const char* said; // on standard error, after the path
    };
    const std::vector<Case> cases{
        {"a plural rule of 500 000 terms",
         [](const std::string& p) {
             write(p, motest::mo({{"", motest::pluralHeader(motest::chain(500000, "+"))}}));
         },
         " not used: a text longer than 64 KiB"},
        {"380 000 entries sharing one 10 MB translation",
         [](const std::string& p) {
             // 10 << 20 is 10485760 bytes of 'x', one translation that all 380000 entries point
             // at.
             write(p, motest::moShared(380000, std::string(10 << 20, 'x')));
         },
         " not used: larger than 4 MiB"},
        {"100 keys on one 1 MB run of NULs",
         [](const std::string& p) { write(p, motest::moShared(100, std::string(1 << 20, '\0'))); },
         " not used: a text longer than 64 KiB"},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         " not used: not a regular file"},
        {"a plural rule of 20 000 terms in a sound catalogue",
         [](const std::string& p) {
             write(p, motest::mo({{"", motest::pluralHeader(motest::chain(20000, "+"))}}));
         },
         ": plural rule not used (it does not parse or is too long), n != 1 instead"},
    };
    CatalogueDir none;
    // Removing LC_MESSAGES leaves no catalogue at all, so this run is the English baseline that
    // every case is compared with.
    fs::remove(fs::path(none.mo()).parent_path());
    const ProgramResult english = version(none.dir());
    ASSERT_EQ(english.status, 0) << english.err;
    ASSERT_EQ(english.err, "");
    for (const auto& c : cases) {
        CatalogueDir d;
        // Each case builds its own catalogue in its own fresh folder, so no case sees another
        // case's file.
        c.make(d.mo());
        const ProgramResult r = version(d.dir());
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, english.out) << c.name;
        // The only trace allowed is one line naming the exact catalogue path followed by the
        // case's text.
        EXPECT_EQ(r.err, "plugscope: catalogue " + d.mo() + c.said + "\n") << c.name;
    }
}

} // namespace
