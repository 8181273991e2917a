#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and replays each seed corpus once.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# Undefined behaviour stops the replay, with the stack that led there.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}halt_on_error=1:print_stacktrace=1"
build="${DRIVON_FUZZ_BUILD_DIR:-build-fuzz}"
CC=clang CXX=clang++ cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
count=0
shopt -s nullglob
for corpus in fuzz/corpus/*/; do
  name="$(basename "$corpus")"
  target="$build/$name"
  if [ ! -x "$target" ]; then
    echo "fuzz: no target for corpus $name" >&2
    exit 1
  fi
  "$target" -runs=0 "$corpus" >/dev/null 2>"$build/$name.log" || { cat "$build/$name.log"; exit 1; }
  # Also run each seed as a single input so every file is executed.
  find "$corpus" -type f -print0 | xargs -0 -r "$target" >>"$build/$name.log" 2>&1 || { tail -50 "$build/$name.log"; exit 1; }
  count=$((count + 1))
done
echo "fuzz: replayed $count corpora"
