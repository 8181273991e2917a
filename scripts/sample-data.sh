#!/usr/bin/env bash
# sample-data.sh <drivon_sampledata> <resource folder>
# Fills the game's resource folder with the generated sample data set, but
# only a folder that is empty or missing, or one that holds nothing except
# sample data this script wrote (recorded with checksums in
# ".sample-data.sha256"). A folder with any other file (the original game
# data, say) is left exactly as it is.
set -euo pipefail
generator="$1"
folder="$2"
manifest=".sample-data.sha256"

# Files of the folder, one per line, sorted, without the manifest.
list_files() { (cd "$folder" && find . -type f ! -path "./$manifest" | LC_ALL=C sort); }

ours=0
if [ ! -e "$folder" ] || [ -z "$(ls -A "$folder")" ]; then
  ours=1
elif [ -f "$folder/$manifest" ] &&
  (cd "$folder" && sha256sum --quiet --strict -c "$manifest" >/dev/null 2>&1) &&
  [ "$(list_files)" = "$(cut -c67- "$folder/$manifest" | LC_ALL=C sort)" ]; then
  ours=1
fi

if [ "$ours" -eq 0 ]; then
  echo "sample data: $folder holds files this script did not write; they are used as they are" >&2
  exit 0
fi

# Remove the previous sample data (only files listed as ours), then write.
if [ -f "$folder/$manifest" ]; then
  (cd "$folder" && cut -c67- "$manifest" | while IFS= read -r f; do rm -f -- "$f"; done && rm -f -- "$manifest")
  find "$folder" -mindepth 1 -type d -empty -delete
fi
mkdir -p "$folder"
"$generator" "$folder/res" >/dev/null
(cd "$folder" && find . -type f ! -path "./$manifest" -print0 | LC_ALL=C sort -z | xargs -0 sha256sum >"$manifest")
echo "sample data written to $folder"
