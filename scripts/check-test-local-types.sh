#!/usr/bin/env bash
# check-test-local-types.sh <folder>...
# Test files keep what they define for themselves in anonymous namespaces.
# Two test files of one binary that define different types (or inline
# functions, or templates) of the same name outside one break the One
# Definition Rule silently: one definition wins at run time and the other
# file's cases run on the wrong layout. This fails when a .cpp file below the
# folders defines, at file level (column 0, the project's layout) and outside
# every anonymous namespace:
#   - a class, struct, union or enum (forward declarations are fine),
#   - a template (explicit specialisations, `template <>`, are fine),
#   - an inline function or variable.
# Namespaces open at column 0 with `namespace [name] {` and close with
# `} // namespace [name]`.
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 <folder>..." >&2; exit 2; }

files="$(find "$@" -name '*.cpp' -type f | LC_ALL=C sort)"
[ -n "$files" ] || { echo "test-local definitions: no .cpp files below $*" >&2; exit 2; }
count="$(printf '%s\n' "$files" | wc -l)"
printf '%s\n' "$files" | tr '\n' '\0' | xargs -0 awk '
  FNR == 1 { depth = 0; anonymous = 0 }
  /^[A-Za-z_}]/ {
    if ($0 ~ /^namespace *\{/) { kind[++depth] = 1; anonymous++; next }
    if ($0 ~ /^namespace +[A-Za-z_][A-Za-z0-9_:]* *\{/) { kind[++depth] = 0; next }
    if ($0 ~ /^\} *\/\/ *namespace/) {
      if (depth > 0) { anonymous -= kind[depth]; depth-- }
      next
    }
    if (anonymous > 0) next
    what = ""
    if ($0 ~ /^template *<[ ]*[^> ]/) what = "template"
    else if ($0 ~ /^inline /) what = "inline definition"
    # A type definition (not a declaration "struct X;", not a specialisation
    # "struct std::hash<X>").
    else if ($0 ~ /^(struct|class|union|enum)( +class| +struct)? +[A-Za-z_]/ &&
             $0 !~ /^(struct|class|union|enum)( +class| +struct)? +[A-Za-z_][A-Za-z0-9_]* *(::|<)/ &&
             ($0 ~ /\{/ || $0 !~ /; *$/)) what = "type"
    if (what != "") {
      printf "%s:%d: %s outside an anonymous namespace: %s\n", FILENAME, FNR, what, $0
      found++
    }
  }
  END {
    if (found > 0) {
      printf "%d file-level definitions in test files are not in an anonymous namespace (two files of one binary that define the same name break the One Definition Rule)\n", found
      exit 1
    }
  }'
echo "test-local definitions: $count files checked, all in anonymous namespaces"
