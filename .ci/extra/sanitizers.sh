#!/usr/bin/env bash
# The whole suite once more, built by clang under AddressSanitizer and UndefinedBehaviorSanitizer.
# Every process of a test (the test itself, the control program and algorithm programs it
# starts, forked children) writes its reports into one directory; any report fails the run,
# even when the test passed (a report in a child the test does not watch). Runs by hand too.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
scripts/install-deps.sh
cmake --preset asan >/dev/null
cmake --build --preset asan

reports=$(mktemp -d /tmp/sanitizer-reports.XXXXXX)
trap 'rm -rf "$reports"' EXIT
export ASAN_OPTIONS="log_path=$reports/report:detect_leaks=1"
export UBSAN_OPTIONS="log_path=$reports/report:print_stacktrace=1"

# Run without the sanitizers (in the plain run only): tests that limit the address space to
# see an allocation fail, which ASan's reserved shadow memory and its allocator turn into an
# abort with a report instead of the failed allocation the test checks.
without='^LoadFileTest\.NoMemoryForAPacketIsResultOneNotACrash$'

status=0
SECONDS=0
ctest --preset asan -E "$without" "$@" || status=$?
echo "sanitizers: suite ran in ${SECONDS} s"
shopt -s nullglob
found=("$reports"/report.*)
if ((${#found[@]})); then
  for report in "${found[@]}"; do
    echo "== sanitizer report $(basename "$report")"
    cat "$report"
  done
  echo "sanitizers: ${#found[@]} report(s)" >&2
  exit 1
fi
exit "$status"
