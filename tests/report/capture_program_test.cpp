// plugscope --capture on every captured machine, the real Chromebook and this
// machine: the archive unpacks with tar into a tree that gives the same dump,
// apart from the volume names it replaced; and a path it cannot write.

#include "hardware/tree.h"
#include "support/run_program.h"
#include "support/umockdev_tree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using Env = std::map<std::string, std::optional<std::string>>;

Env envFor(const std::optional<std::string>& root) {
    return {
        {"PLUGSCOPE_ROOT", root},     {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt},
        {"LANGUAGE", "en"},           {"LANG", "C.UTF-8"},       {"LC_ALL", std::nullopt},
        {"LC_MESSAGES", std::nullopt}};
}

ProgramResult run(std::vector<std::string> args, const std::optional<std::string>& root) {
    args.insert(args.begin(), PLUGSCOPE_BINARY);
    return runProgram(args, envFor(root));
}

// The dump with each port's volume names (before " · 100 GB") taken out.
std::string withoutVolumes(const std::string& dump) {
    std::istringstream in(dump);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        const auto bar = line.find(" | ");
        const auto time = line.find(" · 100 GB", bar);
        if (bar != std::string::npos && time != std::string::npos)
            line.replace(bar + 3, time - bar - 3, "V");
        out += line + "\n";
    }
    return out;
}

// Every file's bytes below `dir`, one string.
std::string everything(const fs::path& dir) {
    std::string all;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && !e.is_symlink()) {
            std::ifstream f(e.path(), std::ios::binary);
            all += std::string(std::istreambuf_iterator<char>(f), {}) + "\n";
        }
    return all;
}

std::string contents(const fs::path& file) {
    std::ifstream f(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string part; std::getline(in, part, sep);)
        out.push_back(part);
    return out;
}

// The mount table's escapes (\040 for a space) undone.
std::string unescaped(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == '\\' && i + 3 < s.size() && std::isdigit((unsigned char)s[i + 1])) {
            out += char(std::stoi(s.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += s[i];
        }
    return out;
}

// Everything private a machine's tree holds: serial numbers and UUIDs (and
// the device-mapper name), each Container ID in a Binary Object Store, a
// monitor's serial number, and of each volume's mount line its label, the
// folders above it, its source unless that is a kernel device name, the
// root inside the file system, and every option with a value.
std::set<std::string> secrets(const fs::path& root) {
    std::set<std::string> out;
    const auto add = [&](const std::string& s) {
        if (s.size() >= 4) out.insert(s);
    };
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.is_symlink()) continue;
        const std::string name = e.path().filename().string();
        std::string v = contents(e.path());
        if (!v.empty() && v.back() == '\n') v.pop_back();
        if (name == "serial" || name == "serial_number" || name == "wwid" || name == "uuid" ||
            name == "unique_id" || e.path().parent_path().filename() == "dm")
            add(v);
        if (name == "bos_descriptors")
            for (std::size_t at = 5; at + 3 <= v.size() && (unsigned char)v[at] >= 3;
                 at += (unsigned char)v[at])
                if (v[at + 2] == 4 && at + 20 <= v.size()) out.insert(v.substr(at + 4, 16));
        if (name == "edid" && v.size() >= 128)
            for (std::size_t o : {54, 72, 90, 108})
                if (v[o] == 0 && v[o + 1] == 0 && (unsigned char)v[o + 3] == 0xff)
                    add(v.substr(o + 5, v.find('\n', o + 5) - o - 5));
    }
    const std::regex kernelName("/dev/(sd[a-z]+|nvme|mmcblk|dm-)[0-9a-z]*");
    const std::regex volume("/(run/)?media/.*");
    std::istringstream table(contents(root / "proc/self/mountinfo"));
    for (std::string line; std::getline(table, line);) {
        const auto f = split(line, ' ');
        if (f.size() < 10 || !std::regex_match(f[4], volume)) continue;
        for (const auto& part : split(f[4], '/'))
            if (part != "media" && part != "run") add(part), add(unescaped(part));
        if (f[3] != "/") add(f[3]);
        const auto dash = std::find(f.begin() + 6, f.end(), "-");
        if (dash == f.end() || dash + 3 >= f.end()) continue;
        if (!std::regex_match(dash[2], kernelName)) {
            add(dash[2]);
            for (const auto& part : split(dash[2], '/'))
                if (part != "dev" && part != "disk" && part != "mapper" && !part.starts_with("by-"))
                    add(part), add(unescaped(part));
        }
        for (const auto& options : {f[5], dash[3]})
            for (const auto& o : split(options, ','))
                if (const auto eq = o.find('='); eq != std::string::npos) {
                    add(o);
                    const std::string value = o.substr(eq + 1);
                    if (value.find_first_not_of("0123456789") != std::string::npos) add(value);
                }
    }
    return out;
}

// Captures `root`, unpacks the archive with tar; the unpacked folder.
fs::path captureAndUnpack(const Tree& t, const std::optional<std::string>& root,
                          std::vector<std::string> extra, ProgramResult& r) {
    const fs::path archive = t.outside() / "capture.tar.gz";
    const fs::path out = t.outside() / "unpacked";
    fs::remove_all(out);
    fs::create_directories(out);
    extra.insert(extra.begin(), {"--capture", archive.string()});
    r = run(extra, root);
    const auto tar = runProgram(
        {"/bin/sh", "-c", "exec tar -xzf \"$0\" -C \"$1\"", archive.string(), out.string()}, {});
    EXPECT_EQ(tar.status, 0) << tar.err;
    return out;
}

class RoundTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(RoundTrip, SameDumpFromTheUnpackedCapture) {
    Tree t;
    std::string root = std::string(PLUGSCOPE_TEST_DATA) + "/" + GetParam();
    if (GetParam() == "chromebook-adl") {
        const std::string recording = std::string(PLUGSCOPE_REAL_DATA) + "/chromebook-adl.umockdev";
        if (!umockdev::layOut(recording, t.root()))
            GTEST_SKIP() << "no Chromebook recording at " << recording;
        root = t.root();
    }
    const auto before = run({"--dump"}, root);
    ASSERT_EQ(before.status, 0);

    ProgramResult r;
    fs::path out = captureAndUnpack(t, root, {"--keep-names"}, r);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, ::testing::StartsWith("plugscope: wrote \""));
    EXPECT_EQ(run({"--dump"}, out.string()).out, before.out) << "--keep-names";
    // The JSON report reads more (ids, USB versions); only a connection's
    // identifier, taken from the partner folder's inode and time, differs.
    const std::regex connection("\"connection\":\"[^\"]*\"");
    EXPECT_EQ(std::regex_replace(run({"--json"}, out.string()).out, connection, ""),
              std::regex_replace(run({"--json"}, root).out, connection, ""));
    // Nothing of the capture leads out of it.
    for (const auto& e : fs::recursive_directory_iterator(out))
        if (e.is_symlink()) {
            const auto target = fs::read_symlink(e.path());
            EXPECT_TRUE(target.is_relative()) << e.path();
            const auto lexical = (e.path().parent_path() / target).lexically_normal();
            EXPECT_THAT(lexical.string(), ::testing::StartsWith(out.string())) << e.path();
        }

    out = captureAndUnpack(t, root, {}, r);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto after = run({"--dump"}, out.string());
    EXPECT_EQ(withoutVolumes(after.out), withoutVolumes(before.out));
    // No member of the capture holds anything private of the machine: not
    // in its name, its link target or its bytes.
    const auto hidden = secrets(root);
    for (const auto& e : fs::recursive_directory_iterator(out)) {
        const std::string member = fs::relative(e.path(), out).string();
        const std::string bytes = e.is_symlink()        ? fs::read_symlink(e.path()).string()
                                  : e.is_regular_file() ? contents(e.path())
                                                        : std::string();
        for (const auto& secret : hidden) {
            EXPECT_EQ(member.find(secret), std::string::npos) << member << ": " << secret;
            EXPECT_EQ(bytes.find(secret), std::string::npos) << member << ": " << secret;
        }
    }
    // The volume names are gone from the whole tree.
    const std::string all = everything(out);
    std::istringstream in(before.out);
    for (std::string line; std::getline(in, line);) {
        const auto bar = line.find(" | ");
        const auto time = line.find(" · 100 GB", bar);
        if (time == std::string::npos) continue;
        std::istringstream names(line.substr(bar + 3, time - bar - 3));
        for (std::string name; std::getline(names, name, ',');) {
            name.erase(0, name.find_first_not_of(' '));
            EXPECT_EQ(all.find(name), std::string::npos) << name;
        }
        EXPECT_THAT(r.err, ::testing::HasSubstr("volume label"));
    }
}

std::vector<std::string> machines() {
    std::vector<std::string> out{"chromebook-adl"};
    for (const auto& e : fs::directory_iterator(PLUGSCOPE_TEST_DATA))
        if (fs::is_directory(e.path() / "sys")) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

INSTANTIATE_TEST_SUITE_P(Capture, RoundTrip, ::testing::ValuesIn(machines()), [](const auto& info) {
    std::string n = info.param;
    std::replace(n.begin(), n.end(), '-', '_');
    return n;
});

// Each kind of private word a machine holds is counted in the line that says
// what was replaced.
TEST(CaptureProgram, EachKindReplacedIsCounted) {
    const struct {
        const char* machine;
        std::vector<std::string> said;
    } cases[] = {
        {"luks-disk", {"1 volume label", "1 mount path", "1 device name"}},
        {"hub-disks", {"5 volume labels", "5 mount paths", "1 UUID", "2 lines of mount options"}},
        {"ucsi-laptop", {"2 volume labels", "1 mount source", "1 line of mount options"}},
        {"bos-claims", {"1 Container ID"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machine);
        Tree t;
        ProgramResult r;
        captureAndUnpack(t, std::string(PLUGSCOPE_TEST_DATA) + "/" + c.machine, {}, r);
        ASSERT_EQ(r.status, 0) << r.err;
        for (const auto& s : c.said)
            EXPECT_THAT(r.err, ::testing::HasSubstr(s));
    }
}

// The monitor's EDID serial number is replaced, its name kept.
TEST(CaptureProgram, MonitorSerialReplacedNameKept) {
    Tree t;
    ProgramResult r;
    const fs::path out =
        captureAndUnpack(t, std::string(PLUGSCOPE_TEST_DATA) + "/monitor-edid", {}, r);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, ::testing::HasSubstr("1 serial number"));
    EXPECT_EQ(everything(out).find("HXQ5YT3"), std::string::npos);
    EXPECT_THAT(run({"--dump"}, out.string()).out, ::testing::HasSubstr("DELL U2723QE"));
}

// This machine, as it is (a build machine or container usually has no
// Type-C class): the capture works, gives the same dump, and says when
// there are no ports.
TEST(CaptureProgram, ThisMachine) {
    Tree t;
    const auto before = run({"--dump"}, std::nullopt);
    ProgramResult r;
    const fs::path out = captureAndUnpack(t, std::nullopt, {}, r);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(withoutVolumes(run({"--dump"}, out.string()).out), withoutVolumes(before.out));
    if (before.out.empty()) {
        EXPECT_THAT(r.err, ::testing::HasSubstr("no USB-C ports found"));
    }
}

TEST(CaptureProgram, APathItCannotWriteIsOneLineAndStatus1) {
    Tree t;
    const std::string root = std::string(PLUGSCOPE_TEST_DATA) + "/ucsi-laptop";
    const std::string missing = (t.outside() / "no-such-folder" / "c.tar.gz").string();
    for (const std::string& path : {missing, std::string("/dev/full")}) {
        SCOPED_TRACE(path);
        const auto r = run({"--capture", path}, root);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_THAT(r.err, ::testing::StartsWith("plugscope: cannot write \"" + path + "\": "));
    }
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(fs::exists("/dev/full"));
}

} // namespace
