#!/usr/bin/env bash
# LocalTypesCheckTest.sh <check-test-local-types.sh>: the rule that test
# files keep their own definitions in anonymous namespaces finds each kind of
# file-level definition outside one and accepts the project's usual layouts.
set -euo pipefail
check="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

mkdir "$work/good" "$work/bad"
cat >"$work/good/Layouts.cpp" <<'CPP'
#include <gtest/gtest.h>
struct Declared;
namespace {
struct Record {
    int value;
};
template <typename T>
T Twice(T v) { return v + v; }
inline int One() { return 1; }
} // namespace
namespace support {
namespace {
class Fixture : public ::testing::Test
{
};
} // namespace
void Helper();
} // namespace support
template <>
struct std::hash<Record> {};
TEST(Layouts, Pass) {
    struct Local {
        int x;
    };
}
CPP
cat >"$work/bad/Fixture.cpp" <<'CPP'
namespace {
struct Fine {};
} // namespace
class Shared : public ::testing::Test
{
};
CPP
cat >"$work/bad/Named.cpp" <<'CPP'
namespace onlinetest {
struct Case { int a; };
} // namespace onlinetest
CPP
cat >"$work/bad/Template.cpp" <<'CPP'
template <typename T>
T Twice(T v) { return v + v; }
CPP
cat >"$work/bad/Inline.cpp" <<'CPP'
inline int One() { return 1; }
enum class Mode { A, B };
CPP

bash "$check" "$work/good" >"$work/log" 2>&1 || fail "usual layouts rejected: $(cat "$work/log")"
if bash "$check" "$work/bad" >"$work/log" 2>&1; then fail "definitions outside anonymous namespaces accepted"; fi
for found in "Fixture.cpp:4: type" "Named.cpp:2: type" "Template.cpp:1: template" "Inline.cpp:1: inline" \
             "Inline.cpp:2: type"; do
  grep -q "$found" "$work/log" || fail "not reported: $found in $(cat "$work/log")"
done
[ "$(grep -c 'outside an anonymous namespace' "$work/log")" -eq 5 ] || fail "wrong findings: $(cat "$work/log")"
echo "local types check: all checks passed"
