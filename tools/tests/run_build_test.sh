#!/usr/bin/env bash
# tools/run.sh with nothing built: it must configure a build folder of its own as an
# optimised build without sanitizers or benchmarks, and build every deliverable.
# The configuration is real; the build is not (it would take too long): a cmake in front
# of the real one records what it was asked to build and builds nothing, so run.sh then
# finds no staged programs and says so.
# Usage: run_build_test.sh CMAKE
set -euo pipefail
realCmake=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

mkdir -p "$work/bin" "$work/music"
cat >"$work/bin/cmake" <<FAKE
#!/bin/sh
if [ "\$1" = "--build" ]; then
  echo "\$*" >>"$work/builds.txt"
  exit 0
fi
exec "$realCmake" "\$@"
FAKE
chmod +x "$work/bin/cmake"
export PATH="$work/bin:$PATH"
build="$work/run build"
export QM_RUN_BUILD_DIR=$build
# The test build's options must not leak into the run build.
export QM_CMAKE_ARGS=-DQM_SANITIZER=thread
unset QM_RUN_CMAKE_ARGS

status=0
"$root/tools/run.sh" "$work/music" >"$work/out.txt" 2>"$work/err.txt" || status=$?
[ "$status" -eq 1 ] || fail "run.sh exited with $status, not 1"
grep -qF "run.sh: the build left no staged programs in $build/stage" "$work/err.txt" ||
  fail "run.sh did not name the missing programs: $(tail -n 5 "$work/err.txt")"
[ ! -s "$work/out.txt" ] || fail "run.sh printed: $(cat "$work/out.txt")"

cache=$build/CMakeCache.txt
for entry in CMAKE_BUILD_TYPE:STRING=Release QM_SANITIZER:STRING=none QM_BENCHMARKS:BOOL=OFF; do
  grep -qxF "$entry" "$cache" 2>/dev/null || fail "$cache lacks $entry"
done
expected="--build $build --target zentrome qm_lurvak qm_obrinet obrinet-host qm_tallic wendrake"
[ "$(cat "$work/builds.txt" 2>/dev/null)" = "$expected" ] ||
  fail "built $(cat "$work/builds.txt" 2>/dev/null), not $expected"

# Called again on the configured folder, from elsewhere and with a relative folder: its
# one line of output is the folder's absolute path.
: >"$work/builds.txt"
printed=$(cd "$work" && QM_RUN_BUILD_DIR="run build" "$root/tools/build-run.sh" 2>/dev/null)
[ "$printed" = "$build" ] || fail "build-run.sh printed '$printed', not '$build'"
[ "$(cat "$work/builds.txt")" = "$expected" ] || fail "the second call built $(cat "$work/builds.txt")"

[ "$failures" -eq 0 ] && echo "run build: configured as expected"
exit $((failures > 0))
