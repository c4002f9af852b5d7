#!/usr/bin/env bash
# Installs what the build needs, configures, builds and runs every test.
# QM_BUILD_DIR picks the build folder (default: build/); QM_CMAKE_ARGS adds
# configure options, e.g. QM_CMAKE_ARGS=-DQM_SANITIZER=thread.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QM_BUILD_DIR:-$root/build}

"$root/tools/install-deps.sh"
# Line tables are all a failing test's report needs; full debug info would cost
# about a third of the build's time.
# shellcheck disable=SC2086
cmake -S "$root" -B "$build" -G Ninja -DQM_WERROR=ON \
  -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 ${QM_CMAKE_ARGS:-}
cmake --build "$build"
status=0
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" || status=$?
# A case that cannot run on this machine or in this folder skips and says why.
awk '/^\[ RUN      \] /{ran=$4} /: Skipped$/{getline why; print "skipped " ran ": " why}' \
  "$build/Testing/Temporary/LastTest.log" | sort -u
exit "$status"
