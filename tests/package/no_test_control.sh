#!/bin/sh
# Checks that a package build left out the end-to-end tests' control: no program or library of
# the built tree reads its variable, so setting it does nothing. Argument: the build folder.
set -eu
build="$1"
variable=OV_TEST_CONTROL_SOCKET
grep -qx 'OV_TEST_CONTROL:BOOL=OFF' "$build/CMakeCache.txt" || {
  echo "FAIL: $build is configured with the test control" >&2
  exit 1
}
found=0
for f in "$build"/runner/OstrelVeltra "$build"/runner/*.so "$build"/runner/HarbexCore "$build"/runner/OstrelVeltraHelperService; do
  [ -f "$f" ] || continue
  if grep -qaF "$variable" "$f"; then
    echo "FAIL: $f reads $variable" >&2
    found=1
  fi
done
[ "$found" = 0 ] && echo "no_test_control: no program of $build reads $variable"
exit "$found"
