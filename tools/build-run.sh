#!/usr/bin/env bash
# Builds the staged programs optimised and without sanitizers: the server with its
# media-library module, the client module and the host program. Installs what the
# build needs first. QM_RUN_BUILD_DIR picks the build folder (default:
# build-release/). Prints the build folder's path as the last line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QM_RUN_BUILD_DIR:-$root/build-release}

{
  "$root/tools/install-deps.sh"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_SANITIZER=none -DQM_BENCHMARKS=OFF
  cmake --build "$build" -j "${QM_BUILD_JOBS:-3}" --target zentrome qm_obrinet obrinet-host
} >&2
echo "$build"
