#!/usr/bin/env bash
# Installs dependencies, builds the game (Release), writes the sample data into
# its resource folder (only when that folder holds no files or nothing but
# earlier sample data: original game data put there is never touched) and
# starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
build="${DRIVON_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRIVON_TESTS=ON -DDRIVON_BENCH=OFF
cmake --build "$build" -j "$(nproc)" --target drivon drivon_sampledata
# The game opens its archives in "<resource folder>/res/" (Resources/ beside
# the executable).
bash scripts/sample-data.sh "$build"/tests/support/drivon_sampledata "$build/Shell/Resources"
exec "$build"/Shell/drivon "$@"
