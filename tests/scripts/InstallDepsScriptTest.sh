#!/usr/bin/env bash
# InstallDepsScriptTest.sh <install-deps.sh>: the dependency step waits for
# the package locks another apt holds instead of failing, and installs only
# what is missing. apt-get, dpkg-query and sudo are stand-ins on PATH: the
# stand-in apt-get fails the way apt does on a held lock unless it was told
# to wait.
set -euo pipefail
script="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

mkdir "$work/bin"
cat >"$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "$*" >>"$CALLS"
for a in "$@"; do
  case "$a" in DPkg::Lock::Timeout=*) exit 0 ;; esac
done
echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 1 (apt-get)" >&2
exit 100
STUB
# Every package is installed except cmake.
cat >"$work/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
[ "${!#}" = cmake ] && exit 1
printf 'install ok installed'
STUB
printf '#!/usr/bin/env bash\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/"*

export CALLS="$work/calls"
PATH="$work/bin:$PATH" bash "$script" >"$work/log" 2>&1 || fail "install-deps.sh failed: $(cat "$work/log")"
[ "$(grep -c 'DPkg::Lock::Timeout=' "$CALLS")" -eq 2 ] || fail "apt-get does not wait for the lock: $(cat "$CALLS")"
grep -q ' update' "$CALLS" || fail "no package list update: $(cat "$CALLS")"
grep ' install' "$CALLS" | grep -qw cmake || fail "cmake not installed: $(cat "$CALLS")"
grep ' install' "$CALLS" | grep -qw ninja-build && fail "an installed package was installed again: $(cat "$CALLS")"

# Nothing missing: apt is not run at all.
: >"$CALLS"
printf '#!/usr/bin/env bash\nprintf "install ok installed"\n' >"$work/bin/dpkg-query"
PATH="$work/bin:$PATH" bash "$script" >"$work/log" 2>&1 || fail "install-deps.sh failed with nothing missing"
[ ! -s "$CALLS" ] || fail "apt-get ran with nothing missing: $(cat "$CALLS")"
echo "install-deps script: all checks passed"
