#!/usr/bin/env bash
# Builds the libFuzzer targets in fuzz/ with clang, ASan and UBSan into
# build-fuzz/ and runs each for a bounded time (default 60 s) on a seed corpus
# taken from the captured machines in tests/data. Crashing inputs are kept in
# build-fuzz/findings/<target>/. Prints one line per run: target, seconds,
# executions, findings. Exits non-zero when any target found something.
#
#   scripts/fuzz.sh [seconds] [target...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}
shift || true
build=${FUZZ_BUILD_DIR:-build-fuzz}

scripts/deps.sh --tests
command -v clang++ >/dev/null || {
    sudo=(); [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends clang
}
CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPLUGSCOPE_FUZZ=ON -DPLUGSCOPE_TESTS=OFF -DPLUGSCOPE_BENCH=OFF >/dev/null
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=($(sed -n 's/^plugscope_fuzzer(\(.*\))$/\1/p' fuzz/CMakeLists.txt))
cmake --build "$build" -j2 --target "${targets[@]/#/fuzz_}" plugscope-translations
localedir=$(cd "$build" && pwd)/locale

python3 fuzz/seeds.py tests/data "$build/corpus" "$localedir"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/support/lsan.supp:print_suppressions=0}

status=0
summary=()
for target in "${targets[@]}"; do
    # Texts depend on the language, which is fixed per process: the port
    # descriptions run once in each.
    languages=(en)
    [ "$target" = ports ] && languages=(en de)
    for language in "${languages[@]}"; do
        name=$target
        [ ${#languages[@]} -gt 1 ] && name=$target.$language
        corpus=$build/corpus/$target
        findings=$build/findings/$name
        mkdir -p "$corpus" "$findings"
        log=$build/$name.log
        set +e
        env LC_ALL= LC_MESSAGES= LANG=C.UTF-8 LANGUAGE=$language PLUGSCOPE_LOCALEDIR="$localedir" \
            "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
            -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$findings/" "$corpus" >"$log" 2>&1
        rc=$?
        set -e
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
        found=$(find "$findings" -type f | wc -l)
        [ $rc -eq 0 ] && [ "$found" -eq 0 ] || status=1
        summary+=("$(printf '%-10s %5s s %12s executions %3s findings (exit %s)' \
            "$name" "$seconds" "${runs:-?}" "$found" "$rc")")
        echo "${summary[-1]}"
    done
done
echo
printf '%s\n' "${summary[@]}"
exit $status
