#!/usr/bin/env bash
# sample-data.sh <drivon_sampledata> <resource folder>
# Fills the game's resource folder with the generated sample data set, but
# only a folder that is missing or holds no files, or one whose every file is
# sample data this script wrote (recorded with checksums in
# ".sample-data.sha256"; files of the set that have gone are written again).
# A folder with any other file (the original game data, say) is left exactly
# as it is.
set -euo pipefail
generator="$1"
folder="$2"
manifest=".sample-data.sha256"

# Checksum lines ("<sha256>  ./<path>") of the folder's files, without the
# manifest.
present_sums() {
  (cd "$folder" && find . -type f ! -path "./$manifest" -print0 | xargs -0 -r sha256sum)
}

# The folder is ours when it holds no files at all (missing, empty, or only
# empty folders such as a bare "res/"), or when every file in it is one this
# script wrote, unchanged (its checksum line is in the manifest). Files of
# the set that have gone since are written again.
ours=0
if [ ! -e "$folder" ] || [ -z "$(find "$folder" -type f -print -quit)" ]; then
  ours=1
elif [ -f "$folder/$manifest" ] &&
  [ -z "$(LC_ALL=C comm -23 <(present_sums | LC_ALL=C sort) <(LC_ALL=C sort "$folder/$manifest"))" ]; then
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
