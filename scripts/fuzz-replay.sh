#!/usr/bin/env bash
# Replays every fuzz target's seed corpus once.
#   DRIVON_FUZZ_REPLAY_DIR=<build>/fuzz-replay: use the replay programs of a
#     sanitizer build (what CI does; see cmake/DrivonFuzzReplay.cmake);
#   otherwise: build the libFuzzer targets with clang and replay with them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# Undefined behaviour stops the replay, with the stack that led there.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}halt_on_error=1:print_stacktrace=1"
replay="${DRIVON_FUZZ_REPLAY_DIR:-}"
if [ -n "$replay" ]; then
  build="$replay"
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
count=0
shopt -s nullglob
for corpus in fuzz/corpus/*/; do
  name="$(basename "$corpus")"
  target=("$build/$name")
  if [ -n "$replay" ] && printf '%s\n' "${joined[@]}" | grep -qxF -- "$name"; then
    target=("$build/drivon_fuzz_replay" "--target=$name")
  elif [ ! -x "$build/$name" ]; then
    echo "fuzz: no target for corpus $name" >&2
    exit 1
  fi
  if [ -n "$replay" ]; then
    # The replay program runs every file of the corpus once.
    "${target[@]}" "$corpus" >"$build/$name.log" 2>&1 || { tail -50 "$build/$name.log"; exit 1; }
  else
    "$target" -runs=0 "$corpus" >/dev/null 2>"$build/$name.log" || { cat "$build/$name.log"; exit 1; }
    # Also run each seed as a single input so every file is executed.
    find "$corpus" -type f -print0 | xargs -0 -r "$target" >>"$build/$name.log" 2>&1 || { tail -50 "$build/$name.log"; exit 1; }
  fi
  count=$((count + 1))
done
echo "fuzz: replayed $count corpora"
