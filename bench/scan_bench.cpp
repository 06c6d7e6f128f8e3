// Hardware::scan over generated sysfs trees: a typical notebook (3 ports, 10
// USB devices), a large desk (4 ports, 64 USB devices, 20 block devices) and
// four times that (8 ports, 256 USB devices behind 32 hubs, 80 block
// devices), to show the cost per device staying flat. The trees are built
// once per run by tests/data/make-machines.py.

#include "hardware/hardware.h"
#include "hardware/sysfs/sysfs_registry.h"
#include "report/dump.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class Trees {
public:
    Trees() {
        std::string templ =
            (std::filesystem::temp_directory_path() / "plugscope-bench-XXXXXX").string();
        if (!mkdtemp(templ.data())) std::abort();
        dir_ = templ;
        for (const char* kind : {"typical", "large", "huge"}) {
            const std::string cmd = std::string("python3 '") + PLUGSCOPE_TEST_DATA +
                                    "/make-machines.py' --" + kind + " '" + (dir_ / kind).string() +
                                    "'";
            if (std::system(cmd.c_str()) != 0) std::abort();
        }
    }
    ~Trees() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string root(const char* kind) const { return (dir_ / kind).string(); }

private:
    std::filesystem::path dir_;
};

const Trees& trees() {
    static const Trees t;
    return t;
}

void scan(benchmark::State& state, const char* kind) {
    const std::string root = trees().root(kind);
    std::size_t devices = 0;
    for (auto _ : state) {
        reg::SysfsRegistry r(root);
        const auto ports = Hardware::scan(r);
        devices = 0;
        for (const auto& p : ports)
            devices += p.devices.size();
        benchmark::DoNotOptimize(ports);
    }
    state.counters["devices"] = double(devices);
}

void BM_ScanTypical(benchmark::State& state) {
    scan(state, "typical");
}
void BM_ScanLarge(benchmark::State& state) {
    scan(state, "large");
}

void BM_ScanHuge(benchmark::State& state) {
    scan(state, "huge");
}

void BM_DumpReportLarge(benchmark::State& state) {
    reg::SysfsRegistry r(trees().root("large"));
    const auto ports = Hardware::scan(r);
    for (auto _ : state)
        benchmark::DoNotOptimize(Dump::report(ports, {}));
}

BENCHMARK(BM_ScanTypical)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanHuge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DumpReportLarge)->Unit(benchmark::kMicrosecond);

} // namespace
