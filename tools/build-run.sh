#!/usr/bin/env bash
# Builds the programs a user runs, optimised and without sanitizers, in a build folder
# of their own, so that running never reconfigures or rebuilds the test build: every
# deliverable, that is the server zentrome with its media-library module lurvak, the
# client module obrinet with the host program obrinet-host, the REX module Tallic with
# its REX library, and the uninstaller wendrake. Installs what the build needs first.
# QM_RUN_BUILD_DIR picks the folder (default: build-release/). A folder that is not
# configured yet is configured as a Release build; QM_RUN_CMAKE_ARGS adds options to
# that configuration. A configured folder keeps its options; only what changed is built.
# --configure-only stops after the configuration.
# Standard output gets one line, the build folder's absolute path; everything else goes
# to standard error.
set -euo pipefail
configureOnly=false
case "${1:-}" in
  "") ;;
  --configure-only) configureOnly=true ;;
  *)
    echo "usage: tools/build-run.sh [--configure-only]" >&2
    exit 1
    ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${QM_RUN_BUILD_DIR:-$root/build-release}")

{
  "$root/tools/install-deps.sh"
  if [ ! -f "$build/build.ninja" ]; then
    # shellcheck disable=SC2086
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_SANITIZER=none \
      -DQM_BENCHMARKS=OFF ${QM_RUN_CMAKE_ARGS:-}
  fi
  if ! $configureOnly; then
    cmake --build "$build" --target zentrome qm_lurvak qm_obrinet obrinet-host qm_tallic wendrake
  fi
} >&2
echo "$build"
