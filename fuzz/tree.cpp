// The whole scan of the sysfs registry, and the dump report, over the captured
// machines with some of their files changed: attribute texts replaced by
// arbitrary bytes (hex identity, speeds, physical location, svid, link),
// files replaced by symlinks to anywhere (loops, absolute, "..", out of the
// tree), by directories, or removed. Every scan must end, release every
// handle, and never read outside the machine: links that climb out of it lead
// to a copy whose USB product names all say "ESCAPED", and that word must
// never reach the report.
//
// The machines are copied once into a scratch directory ($TMPDIR); each run
// changes a few paths and puts them back afterwards.

#include "hardware/hardware.h"
#include "hardware/sysfs/sysfs_registry.h"
#include "report/dump.h"
#include "scratch.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Item {
    fs::path path; // absolute, in the scratch copy
    bool link = false;
    std::string content; // file bytes or link target
};

struct Machine {
    fs::path root;
    std::vector<Item> items; // every file and symlink
};

fs::path scratch;
std::vector<Machine> machines;

void put(const fs::path& p, bool link, const std::string& content) {
    std::error_code ec;
    fs::remove_all(p, ec);
    if (link) {
        fs::create_symlink(content, p, ec);
    } else {
        std::ofstream(p, std::ios::binary) << content;
    }
}

// Values the readers look for, so mutations reach past the first comparison.
constexpr const char* Words[] = {
    "",           "0x",          "0x00000000",
    "0xffffffff", "0x1ffffffff", "0x18002e98",
    "0x00082052", "0x11082043",  "3.0",
    "2.0",        "left",        "right",
    "front",      "back",        "center",
    "top",        "unknown",     "ff01",
    "FF01",       "yes",         "no",
    "usb4",       "tbt",         "5000",
    "480",        "1.5",         "unknown",
    "20000",      "1e300",       "99999999999999999999999999999999999999",
    "-1",         "8:1",         "sda",
    "\xff\xfe",   "/",           "..",
    "../../..",   "/sys",        ".",
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratch = makeScratch();
    for (const auto& m : fs::directory_iterator(PLUGSCOPE_TEST_DATA)) {
        if (!fs::is_directory(m.path() / "sys")) continue;
        Machine machine{scratch / m.path().filename(), {}};
        fs::copy(m.path(), machine.root,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        for (auto it = fs::recursive_directory_iterator(machine.root);
             it != fs::recursive_directory_iterator(); ++it) {
            if (it->is_symlink()) {
                machine.items.push_back({it->path(), true, fs::read_symlink(it->path()).string()});
            } else if (it->is_regular_file()) {
                std::ifstream f(it->path(), std::ios::binary);
                machine.items.push_back(
                    {it->path(), false, std::string(std::istreambuf_iterator<char>(f), {})});
            }
        }
        machines.push_back(std::move(machine));
    }
    if (machines.empty()) std::abort();
    // The copy beside the machines that an escaping link reaches.
    const fs::path escape = scratch / "escape";
    const fs::path laptop = scratch / "ucsi-laptop"; // has a USB device with a product name
    fs::copy(fs::exists(laptop) ? laptop : machines.front().root, escape,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    for (auto it = fs::recursive_directory_iterator(escape);
         it != fs::recursive_directory_iterator(); ++it)
        if (it->path().filename() == "product" && it->is_regular_file())
            std::ofstream(it->path(), std::ios::trunc) << "ESCAPED\n";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const Machine& m = machines[in.ConsumeIntegralInRange<std::size_t>(0, machines.size() - 1)];
    std::vector<const Item*> changed;
    for (int n = in.ConsumeIntegralInRange(0, 6); n > 0 && in.remaining_bytes() > 0; --n) {
        const Item& item = m.items[in.ConsumeIntegralInRange<std::size_t>(0, m.items.size() - 1)];
        changed.push_back(&item);
        std::string text = in.ConsumeBool() ? std::string(in.PickValueInArray(Words))
                                            : in.ConsumeRandomLengthString(64);
        switch (in.ConsumeIntegralInRange(0, 5)) {
        case 0:
            put(item.path, false, text);
            break;
        case 1:
            put(item.path, false, text + "\n");
            break;
        case 2: {
            // A link to another path of the machine, given as the kernel would
            // (relative) or absolute; or to whatever the input says.
            const Item& other =
                m.items[in.ConsumeIntegralInRange<std::size_t>(0, m.items.size() - 1)];
            if (in.ConsumeBool())
                text =
                    in.ConsumeBool()
                        ? "/" + fs::relative(other.path, m.root).string()
                        : fs::relative(other.path.parent_path(), item.path.parent_path()).string();
            put(item.path, true, text);
            break;
        }
        case 5: {
            // A relative link that climbs one level above the machine's root
            // into the escape copy, to the same or another path there.
            const Item& other =
                m.items[in.ConsumeIntegralInRange<std::size_t>(0, m.items.size() - 1)];
            std::string up;
            for (const auto& part : fs::relative(item.path.parent_path(), m.root))
                if (part != ".") up += "../";
            put(item.path, true, up + "../escape/" + fs::relative(other.path, m.root).string());
            break;
        }
        case 3: {
            std::error_code ec;
            fs::remove_all(item.path, ec);
            fs::create_directory(item.path, ec);
            break;
        }
        default: {
            std::error_code ec;
            fs::remove_all(item.path, ec);
        }
        }
    }

    {
        reg::SysfsRegistry r(m.root.string());
        const auto ports = Hardware::scan(r);
        if (r.liveHandles() != 0) std::abort();
        if (Dump::report(ports, geom::Screens{}).find("ESCAPED") != std::string::npos) std::abort();
    }

    for (const Item* item : changed)
        put(item->path, item->link, item->content);
    return 0;
}
