#!/usr/bin/env bash
# Installs what the build needs, configures, builds and runs every test.
# QM_BUILD_DIR picks the build folder (default: build/); QM_CMAKE_ARGS adds
# configure options, e.g. QM_CMAKE_ARGS=-DQM_SANITIZER=thread.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QM_BUILD_DIR:-$root/build}

"$root/tools/install-deps.sh"
# shellcheck disable=SC2086
cmake -S "$root" -B "$build" -G Ninja -DQM_WERROR=ON ${QM_CMAKE_ARGS:-}
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
