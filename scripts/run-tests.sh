#!/usr/bin/env bash
# Installs dependencies, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every test headless, runs the threaded
# modules' tests again under ThreadSanitizer, runs the benchmarks briefly and
# replays every fuzzer's seed corpus.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh

build="${DRIVON_TEST_BUILD_DIR:-build-test}"
jobs="$(nproc)"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# The sanitizer builds optimise at -O1 with line tables only (what the
# sanitizers are meant to run with): about a third cheaper to compile than
# -O2 with full debug information, with the same checks and stack traces.
optimise=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
          "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")

# The engine and its neighbour libraries are linked shared here: one
# instrumented copy on disk instead of one in every program (a build of about
# 1.5 GB rather than 8).
cmake -S . -B "$build" -G Ninja "${optimise[@]}" -DDRIVON_SANITIZE=ON -DDRIVON_SHARED_LIBS=ON
cmake --build "$build" -j "$jobs"
# One entry per test binary; a failing binary's output names its failing
# cases. Finding no tests at all is a failure.
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs" --timeout 900

# ThreadSanitizer: a small build of its own with only the threaded modules'
# tests (the sound engine, the task queue and the online framework).
tsan="${DRIVON_TSAN_BUILD_DIR:-build-tsan}"
tsan_tests=(tests/qan/qan_tests tests/zorvex/task/zorvex_task_tests tests/onlineframework/online_framework_tests)
cmake -S . -B "$tsan" -G Ninja "${optimise[@]}" -DDRIVON_TSAN=ON -DDRIVON_BENCH=OFF
cmake --build "$tsan" -j "$jobs" --target "${tsan_tests[@]##*/}"
for t in "${tsan_tests[@]}"; do
  TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1}" "$tsan/$t"
done

# Benchmarks: every program runs briefly (a minimum time per benchmark) to
# prove it builds and executes; its ratios are shown, never judged here.
count=0
while IFS= read -r b; do
  echo "bench: $(basename "$b")"
  if ! "$b" --benchmark_min_time=0.005 >"$build/bench.log" 2>&1; then
    cat "$build/bench.log"
    echo "bench: $(basename "$b") failed" >&2
    exit 1
  fi
  sed -e '/^\*\*\*/d' -e 's/^/  /' "$build/bench.log"
  count=$((count + 1))
done < <(find "$build/bench" -type f -name '*_bench' -perm -u+x | sort)
[ "$count" -gt 0 ] || { echo "bench: no benchmark programs found" >&2; exit 1; }
echo "bench: ran $count programs"

# Fuzz corpora: replayed by the sanitizer build's replay programs.
DRIVON_FUZZ_REPLAY_DIR="$(cd "$build/fuzz-replay" && pwd)" bash scripts/fuzz-replay.sh
