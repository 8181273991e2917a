#!/usr/bin/env bash
# Installs dependencies, builds everything with clang at -O2 with
# AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's
# instrumentation, runs every test headless, runs the threaded modules' tests
# again under ThreadSanitizer, runs the benchmarks briefly and replays every
# fuzzer's seed corpus with the libFuzzer programs. The ThreadSanitizer build
# and the corpus replay run in the background at the lowest priority, in the
# time the sanitizer build and the tests leave the cores idle.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh

build="${DRIVON_TEST_BUILD_DIR:-build-test}"
jobs="$(nproc)"

# Every phase prints its wall-clock time and its CPU time (user + system of
# the processes it ran): the CPU time says what the phase costs on any
# number of cores (CI's budget: 30 minutes on 2 cores). Phases run in
# subshells of their own, which count their own processes' time (this shell
# also counts a background phase's when it ends, in the middle of another);
# a phase that runs in the background beside others prints its times when it
# is waited for. The total at the end is the whole command's.
mkdir -p "$build"
# The CPU time of the finished processes of the shell that wrote <file>
# with `times`, in whole seconds.
#   cpu_seconds <file>
cpu_seconds() {
  awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%d", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$1"
}
# phase <name> <command...>: runs the command (a function's commands stop at
# the first that fails, which fails the command) and prints its times.
phase() {
  local name="$1" start=$SECONDS status
  shift
  set +e
  (set -e; "$@"; times >"$build/times.txt")
  status=$?
  set -e
  [ "$status" -eq 0 ] || exit "$status"
  echo "time: $name: $((SECONDS - start)) s wall, $(cpu_seconds "$build/times.txt") s CPU ($jobs cores)"
}

# Background phases. Each runs in a subshell of its own at the lowest
# priority (nice 19 and the idle scheduling class, idle I/O): it gets a core
# only while no other process wants it, so it never slows the foreground,
# whose tests partly run on the real clock (the LAN races kick a joiner whose
# frames come late). Its output goes to <build>/<log>.log, printed whole when
# it is waited for (never interleaved with the foreground's), with its time
# line; its exit status fails the command then. Each is a process group of
# its own, ended with the command if that stops early.
#   background <log> <phase name> <command...>
#   wait_background <log>: prints its output and fails if it failed
declare -A background_pid=() background_name=()
background() {
  local log="$1" name="$2"
  shift 2
  set -m
  (
    renice -n 19 -p "$BASHPID" >/dev/null
    chrt --idle -p 0 "$BASHPID" 2>/dev/null || true
    ionice -c 3 -p "$BASHPID" 2>/dev/null || true
    start=$SECONDS
    set +e
    (set -e; "$@")
    status=$?
    times >"$build/$log.times"
    echo "time: $name: $((SECONDS - start)) s wall, $(cpu_seconds "$build/$log.times") s CPU ($jobs cores)" \
      >"$build/$log.time"
    exit "$status"
  ) >"$build/$log.log" 2>&1 &
  set +m
  background_pid[$log]=$!
  background_name[$log]="$name"
}
wait_background() {
  local log="$1" status=0
  wait "${background_pid[$log]}" || status=$?
  unset "background_pid[$log]"
  cat "$build/$log.log"
  cat "$build/$log.time" 2>/dev/null || true
  if [ "$status" -ne 0 ]; then
    echo "${background_name[$log]}: failed" >&2
    exit "$status"
  fi
}
end_background() {
  local pid
  for pid in "${background_pid[@]}"; do
    kill -- "-$pid" 2>/dev/null || true
  done
}
trap end_background EXIT
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# ThreadSanitizer: a small build of its own with only the threaded modules'
# tests (the sound engine, the task queue, the background texture loads,
# the online framework and the online-services client), compiled by GCC at
# -O1 (a second compiler's view of the code). It is built in the background
# from the start: its compiles fill the cores while the sanitizer build
# configures and links, and while the tests wait on sockets and the clock.
# Its tests run in the foreground once the other tests are done: some of
# their checks time the real clock, which a background process at the
# lowest priority cannot keep.
tsan="${DRIVON_TSAN_BUILD_DIR:-build-tsan}"
tsan_tests=(tests/qan/qan_tests tests/zorvex/task/zorvex_task_tests tests/zorvex/texshader/zorvex_texture_loading_tests
            tests/onlineframework/online_framework_tests tests/qvtovrin/qvtovrin_tests)
tsan_build() {
  cmake -S . -B "$tsan" -G Ninja -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
    -DDRIVON_UNITY_BUILD=ON -DDRIVON_TSAN=ON -DDRIVON_BENCH=OFF -DDRIVON_FUZZ_REPLAY=OFF
  cmake --build "$tsan" -j "$jobs" --target "${tsan_tests[@]##*/}"
}
background tsan-build "ThreadSanitizer build" tsan_build

# The sanitizer build is compiled with clang at -O2 (the tests run against
# optimised code, as the game runs) with line tables only: the one build
# serves the tests, the benchmarks and the fuzz targets (libFuzzer programs in
# $build/fuzz/, which replay the seed corpora below), and so checks that the
# fuzz targets build with clang. Only the targets' own files carry libFuzzer's
# coverage instrumentation (on every library it would slow the tests down
# about twice); fuzzing is done in the fuzz/ project, which instruments all.
# The libraries compile as unity builds (groups of source files as one
# translation unit; cmake/DrivonHelpers.cmake): about half the CPU time of
# compiling them file by file. The test files compile without optimisation,
# and they and the benchmark files without the sanitizers' dynamic-type
# (vptr) check, which would otherwise cost a third of their compile time; the
# libraries under test keep every check (cmake/DrivonHelpers.cmake).
optimise=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
          "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DDRIVON_UNITY_BUILD=ON)

# The tour's whole walk (tests/shell/CMakeLists.txt: every race type driven
# to its debrief, the rest of the pages in the large window) adds about
# eighteen minutes of processor time (its entries' costs add up to 1,105 s
# under the sanitizers): on four cores or more the test command runs it,
# on fewer (where it would take the command past half an hour on two) only
# its brief part. DRIVON_TOUR_WHOLE=ON or OFF in the environment chooses.
tour_whole="${DRIVON_TOUR_WHOLE:-$([ "$jobs" -ge 4 ] && echo ON || echo OFF)}"
echo "tests: the tour's whole walk: $tour_whole (DRIVON_TOUR_WHOLE)"
# The races of two game processes on the real clock have the cores they
# want: every other entry runs at the lowest CPU priority beside them
# (DRIVON_TEST_YIELD). On fewer than four cores they run one at a time,
# each one of ctest's slots, beside the other entries from the start
# (DRIVON_LAN_RACES_IN_TURN); on more they run side by side, each with the
# cores it asks for.
lan_in_turn="$([ "$jobs" -lt 4 ] && echo ON || echo OFF)"
# The engine and its neighbour libraries are linked shared here: one
# instrumented copy on disk instead of one in every program (a build of about
# 1.5 GB rather than 8).
sanitizer_build() {
  cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${optimise[@]}" \
    -DDRIVON_SANITIZE=ON -DDRIVON_LIBFUZZER=ON -DDRIVON_SHARED_LIBS=ON -DDRIVON_TOUR_WHOLE="$tour_whole" \
    -DDRIVON_TEST_YIELD=ON -DDRIVON_LAN_RACES_IN_TURN="$lan_in_turn"
  cmake --build "$build" -j "$jobs"
}
phase "sanitizer build" sanitizer_build
# Every test binary runs its cases in a shuffled order (tests must pass in
# any order), from a fixed seed that is printed: a failure that depends on
# the order comes back with the same seed (DRIVON_TEST_SEED=<seed>).
seed="${DRIVON_TEST_SEED:-6511}"
echo "tests: cases shuffled with seed $seed (GTEST_SHUFFLE=1 GTEST_RANDOM_SEED=$seed)"
export GTEST_SHUFFLE=1 GTEST_RANDOM_SEED="$seed"
# One entry per test binary; a failing binary's output names its failing
# cases. Finding no tests at all is a failure. The window road
# (shell_window_tests) runs in an X11 window: its entry starts it under
# xvfb-run with SDL_VIDEODRIVER=x11 instead of the headless driver. Tests
# wait on files, sockets and the real clock for part of their time, so one
# more runs than there are cores; each two-process LAN race asks for three
# (tests/shell/CMakeLists.txt), or, taking turns on fewer than four cores,
# one.
# The fuzz corpora are replayed by the sanitizer build's libFuzzer programs
# in the background while the tests run (every input has minutes before
# libFuzzer calls it a hang).
background fuzz "fuzz corpora" env DRIVON_FUZZ_LIBFUZZER_DIR="$(cd "$build/fuzz" && pwd)" bash scripts/fuzz-replay.sh
# LeakSanitizer's leak check at a program's exit stops the program from a
# tracer of its own, and that tracer can itself crash while the GL driver's
# threads wind down ("Tracer caught signal 11"), after every case of the
# program passed. When each failed entry failed only so, those entries run
# again, up to twice (a machine shared with other work has met the crash
# twice in a row in one entry); any other failure fails the tests at once.
tracer_only() {
  awk '
      /^[0-9]+\/[0-9]+ Test: / { tracer = 0; passed = 0; failed_case = 0 }
      /^Tracer caught signal/ { tracer = 1 }
      /^\[  PASSED  \]/ { passed = 1 }
      /^\[  FAILED  \]/ { failed_case = 1 }
      /^Test Failed\./ { failed++; if (!tracer || !passed || failed_case) other++ }
      END { exit !(failed > 0 && other == 0) }' "$build/Testing/Temporary/LastTest.log"
}
run_tests() {
  local args=(--test-dir "$build" --output-on-failure --no-tests=error -j "$((jobs + 1))" --timeout 900)
  local status=0 round
  ctest "${args[@]}" || status=$?
  for round in 1 2; do
    [ "$status" -ne 0 ] || return 0
    tracer_only || return "$status"
    echo "tests: LeakSanitizer's tracer crashed at the exit of every failed entry after its cases passed; they run again ($round of 2)"
    status=0
    ctest "${args[@]}" --rerun-failed || status=$?
  done
  return "$status"
}
phase tests run_tests

# side_by_side <jobs> [argument...] -- <program...>: runs every program with
# the arguments, <jobs> at a time; each one's output goes to <program>.log,
# and a failure leaves <program>.failed. The caller shows the logs.
side_by_side() {
  local jobs="$1" args=()
  shift
  while [ "$1" != "--" ]; do args+=("$1"); shift; done
  shift
  rm -f "${@/%/.log}" "${@/%/.failed}"
  printf '%s\0' "$@" | xargs -0 -r -n 1 -P "$jobs" \
    bash -c 'program="${!#}"; "$program" "${@:1:$#-1}" >"$program.log" 2>&1 || touch "$program.failed"' _ "${args[@]}"
}

# The ThreadSanitizer tests, all at once: most of their time they wait on
# threads, sockets and the clock (one after another they kept two cores less
# than a quarter busy). Each program's output is shown whole in turn.
wait_background tsan-build
tsan_run() {
  local programs=("${tsan_tests[@]/#/$tsan/}")
  TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1}" \
    side_by_side "${#programs[@]}" -- "${programs[@]}"
  for t in "${programs[@]}"; do
    cat "$t.log"
    if [ -e "$t.failed" ]; then
      echo "ThreadSanitizer: $(basename "$t") failed" >&2
      exit 1
    fi
  done
}
phase "ThreadSanitizer tests" tsan_run

# The corpus replay is over before the benchmarks start, so that they
# measure on cores of their own. (Beside the tests at the lowest priority
# they would be stopped whenever a test wants the core, in the middle of a
# measured loop or of its reference's, and their ratios would be noise.)
wait_background fuzz

# Benchmarks: every program runs briefly (a minimum time per benchmark) to
# prove it builds and executes; its ratios are shown, never judged here. The
# large-file load builds a tenth of its file (seconds of set-up otherwise).
# The programs run side by side, one per core (each compares against its
# reference in the same run), and their output is shown in name order. The
# road benchmark leaves its race through the pause menu after its measured
# frames instead of driving on to the finish (saving a third of its CPU time; the
# memory of each step is still printed, up to the main menu again).
benchmarks() {
  export DRIVON_COLLADA_BENCH_NODES="${DRIVON_COLLADA_BENCH_NODES:-25000}"
  export DRIVON_ROAD_BENCH_QUIT="${DRIVON_ROAD_BENCH_QUIT:-1}"
  mapfile -t benches < <(find "$build/bench" -type f -name '*_bench' -perm -u+x | sort)
  [ "${#benches[@]}" -gt 0 ] || { echo "bench: no benchmark programs found" >&2; exit 1; }
  # Leaks are the tests' to find: a benchmark runs without the leak check,
  # whose tracer can fail at exit while the GL driver's threads wind down
  # (seen once on 2 cores: "Tracer caught signal 11"), failing a run that
  # found nothing. A program's output goes to <program>.log, and a failure
  # leaves <program>.failed.
  # The programs that start the game link its sample data set from one set
  # written here first, as the test entries do under ctest, instead of each
  # writing its own (seconds of CPU each under the sanitizers).
  # The road benchmark, much the longest, starts first: started in name order
  # it ran on alone at the end while the other cores had finished.
  mapfile -t started < <(printf '%s\n' "${benches[@]}" |
    awk '/\/road_bench$/ { print; next } { rest[n++] = $0 } END { for (i = 0; i < n; i++) print rest[i] }')
  "$build/tests/support/drivon_sampledata" --shared "$build/sample-set" >/dev/null
  DRIVON_SAMPLE_SET="$build/sample-set" ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" \
    side_by_side "$jobs" --benchmark_min_time=0.005 -- "${started[@]}"
  "$build/tests/support/drivon_sampledata" --remove-shared "$build/sample-set"
  for b in "${benches[@]}"; do
    echo "bench: $(basename "$b")"
    if [ -e "$b.failed" ]; then
      cat "$b.log"
      echo "bench: $(basename "$b") failed" >&2
      exit 1
    fi
    sed -e '/^\*\*\*/d' -e 's/^/  /' "$b.log"
  done
  echo "bench: ran ${#benches[@]} programs"
}
phase benchmarks benchmarks

times >"$build/times.txt"
echo "time: total: $SECONDS s wall, $(cpu_seconds "$build/times.txt") s CPU ($jobs cores)"
