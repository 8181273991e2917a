#!/usr/bin/env bash
# SampleDataScriptTest.sh <sample-data.sh> <drivon_sampledata>: the run
# command's data step writes into a folder without files, refreshes and
# completes its own sample data, and never touches a folder holding other
# files.
set -euo pipefail
script="$1"
generator="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# A missing folder is filled.
bash "$script" "$generator" "$work/a" >/dev/null
[ -f "$work/a/res/Career.zip" ] || fail "no sample data written into a missing folder"
[ -f "$work/a/file287767.dat" ] || fail "no cursor image written"

# The script always has the generator write into a folder it has emptied, so
# the set written is the same each time: the later steps run a generator
# that copies the set just written, the resource folder and the files beside
# it (seconds of CPU instead of a sanitized generator's half minute).
cp -r "$work/a" "$work/set"
rm "$work/set/.sample-data.sha256"
printf '#!/usr/bin/env bash\nset -euo pipefail\nmkdir -p "$1"\ncp -r "%s/." "$(dirname "$1")/"\n' "$work/set" \
  >"$work/copying-generator"
chmod +x "$work/copying-generator"
generator="$work/copying-generator"

# Its own data is refreshed: a file it wrote and later dropped is gone.
echo stale >"$work/a/res/old.zip"
(cd "$work/a" && sha256sum ./res/old.zip >>.sample-data.sha256)
bash "$script" "$generator" "$work/a" >/dev/null
[ ! -e "$work/a/res/old.zip" ] || fail "earlier sample data not refreshed"
[ -f "$work/a/res/Car.zip" ] || fail "refreshed folder lacks its data"

# A folder holding only empty folders (a bare "res/") is filled.
mkdir -p "$work/e/res"
bash "$script" "$generator" "$work/e" >/dev/null 2>"$work/log"
[ -f "$work/e/res/Career.zip" ] || fail "a folder with an empty res/ was not filled: $(cat "$work/log")"

# Its own data with a file gone is completed; the rest is still its own.
rm "$work/e/res/Career.zip"
bash "$script" "$generator" "$work/e" >/dev/null 2>"$work/log"
[ -f "$work/e/res/Career.zip" ] || fail "the sample set minus one file was not refilled: $(cat "$work/log")"
(cd "$work/e" && sha256sum --quiet --strict -c .sample-data.sha256) || fail "refilled set does not match its record"

# Original data in the folder (a file added, a file replaced, or a folder
# without the record of what was written) is left byte for byte.
check_untouched() {
  local name="$1" folder="$2"
  local before after
  before="$(cd "$folder" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)"
  bash "$script" "$generator" "$folder" >/dev/null 2>"$work/log"
  after="$(cd "$folder" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)"
  [ "$before" = "$after" ] || fail "$name: the folder was changed"
  grep -q "did not write" "$work/log" || fail "$name: no message"
}
cp -r "$work/a" "$work/b"
echo "original" >"$work/b/res/Scene.zip"
check_untouched "added file" "$work/b"
cp -r "$work/a" "$work/c"
echo "original" >"$work/c/res/Car.zip"
check_untouched "replaced file" "$work/c"
mkdir -p "$work/d/res"
echo "original" >"$work/d/res/Car.zip"
check_untouched "no record" "$work/d"
echo "sample data script: all checks passed"
