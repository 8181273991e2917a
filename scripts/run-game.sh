#!/usr/bin/env bash
# Installs dependencies, builds the game (Release), writes the sample data into
# its resource folder (only when that folder holds no files or nothing but
# earlier sample data: original game data put there is never touched) and
# starts it.
#
# The steps before the game write their output to "<build folder>/run-game.log"
# and stay quiet on the terminal; when one fails, the end of that log and its
# path are shown. The game's own messages reach the terminal as they are.
#
# DRIVON_BUILD_DIR names the build folder (default "build"). A folder that is
# configured already is built with the settings it has; the sample data's
# generator needs the tests on (DRIVON_TESTS).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
build="${DRIVON_BUILD_DIR:-build}"
mkdir -p "$build"
log="$build/run-game.log"
: >"$log"

failed() {
  echo "run-game: $1 failed; the last lines of $log:" >&2
  tail -n 30 "$log" >&2
  echo "run-game: the whole output is in $log" >&2
  exit 1
}

# Runs a step with its output in the log.
quietly() {
  local what="$1"
  shift
  echo "== $*" >>"$log"
  "$@" >>"$log" 2>&1 || failed "$what"
}

echo "Building… (log: $log)"
quietly "installing the dependencies" bash scripts/install-deps.sh
if [ ! -f "$build/CMakeCache.txt" ]; then
  quietly "configuring the build" \
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRIVON_TESTS=ON -DDRIVON_BENCH=OFF
fi
quietly "building the game" cmake --build "$build" -j "$(nproc)" --target drivon drivon_sampledata
# The game opens its archives in "<resource folder>/res/" (Resources/ beside
# the executable). Its note that a folder of other data is used as it stands
# goes to the terminal.
echo "== sample data" >>"$log"
bash scripts/sample-data.sh "$build"/tests/support/drivon_sampledata "$build/Shell/Resources" >>"$log" ||
  failed "writing the sample data"
exec "$build"/Shell/drivon "$@"
