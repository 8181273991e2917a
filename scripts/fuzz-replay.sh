#!/usr/bin/env bash
# Replays every fuzz target's seed corpus once.
#   DRIVON_FUZZ_LIBFUZZER_DIR=<build>/fuzz: use the libFuzzer programs a clang
#     sanitizer build made (-DDRIVON_LIBFUZZER=ON; what CI does);
#   DRIVON_FUZZ_REPLAY_DIR=<build>/fuzz-replay: use the replay programs of a
#     sanitizer build (see cmake/DrivonFuzzReplay.cmake);
#   otherwise: build the libFuzzer targets with clang and replay with them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# Undefined behaviour stops the replay, with the stack that led there.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}halt_on_error=1:print_stacktrace=1"
replay="${DRIVON_FUZZ_REPLAY_DIR:-}"
if [ -n "$replay" ]; then
  build="$replay"
elif [ -n "${DRIVON_FUZZ_LIBFUZZER_DIR:-}" ]; then
  build="$DRIVON_FUZZ_LIBFUZZER_DIR"
else
  build="${DRIVON_FUZZ_BUILD_DIR:-build-fuzz}"
  CC=clang CXX=clang++ cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)"
fi
# The sanitizer build joins most targets into one replay program, which
# names them (cmake/DrivonFuzzReplay.cmake); the others are programs of
# their own, as every libFuzzer target is.
joined=()
if [ -n "$replay" ]; then
  mapfile -t joined < <("$build/drivon_fuzz_replay" --list)
fi
# Every corpus is replayed by a process of its own, as many at once as there
# are cores (DRIVON_FUZZ_JOBS chooses another number); one that fails shows
# the end of its log, no further corpus starts, and the run fails.
#   replay_corpus <build> <replay> <kind>:<name>, kind "joined" or "own"
replay_corpus() {
  local build="$1" replay="$2" kind="${3%%:*}" name="${3#*:}"
  local corpus="fuzz/corpus/$name/" target=("$build/$name")
  if [ "$kind" = joined ]; then
    target=("$build/drivon_fuzz_replay" "--target=$name")
  fi
  if [ -n "$replay" ]; then
    # The replay program runs every file of the corpus once.
    "${target[@]}" "$corpus" >"$build/$name.log" 2>&1 || { tail -50 "$build/$name.log" >&2; return 1; }
  else
    # Every seed runs once as an input of its own, whole (a corpus folder
    # given to libFuzzer runs its files cut to its -max_len, and running
    # both ways executed every file twice, most of the time spent starting
    # the sanitized program).
    find "$corpus" -type f -print0 | xargs -0 -r "${target[@]}" >"$build/$name.log" 2>&1 ||
      { tail -50 "$build/$name.log" >&2; return 1; }
  fi
}
export -f replay_corpus
# A lookup without a pipe: "grep -q" leaving early would end printf with
# SIGPIPE, which pipefail turns into "not joined".
declare -A is_joined=()
for name in "${joined[@]}"; do is_joined["$name"]=1; done
corpora=()
shopt -s nullglob
for corpus in fuzz/corpus/*/; do
  name="$(basename "$corpus")"
  if [ -n "${is_joined[$name]:-}" ]; then
    corpora+=("joined:$name")
  elif [ -x "$build/$name" ]; then
    corpora+=("own:$name")
  else
    echo "fuzz: no target for corpus $name" >&2
    exit 1
  fi
done
if ! printf '%s\0' "${corpora[@]}" |
    xargs -0 -r -n 1 -P "${DRIVON_FUZZ_JOBS:-$(nproc)}" bash -c 'replay_corpus "$@" || exit 255' _ "$build" "$replay"; then
  echo "fuzz: a corpus failed to replay" >&2
  exit 1
fi
echo "fuzz: replayed ${#corpora[@]} corpora"
