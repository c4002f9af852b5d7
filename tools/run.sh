#!/usr/bin/env bash
# Lists the media of a folder through the whole system: registers the staged server
# for this user, then lets the host program browse the folder (its client module
# starts the server through the registry; the server stops by itself about 18 s after
# the last host). On a fresh clone it first installs what the build needs and builds
# the staged programs as tools/test.sh does, without running the tests.
# QM_BUILD_DIR picks the build folder (default: build/); QM_CMAKE_ARGS adds configure
# options.
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: tools/run.sh DIR" >&2
  exit 1
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QM_BUILD_DIR:-$root/build}
stage=$build/stage
server=$stage/Zentrome/Contents/Linux/zentrome
host=$stage/bin/obrinet-host
module=$stage/Varnhold/obrinet.bundle/Contents/Linux/obrinet.so

if [ ! -x "$server" ] || [ ! -x "$host" ] || [ ! -f "$module" ]; then
  "$root/tools/install-deps.sh"
  # shellcheck disable=SC2086
  cmake -S "$root" -B "$build" -G Ninja -DQM_WERROR=ON \
    -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 ${QM_CMAKE_ARGS:-}
  cmake --build "$build" --target zentrome obrinet-host qm_obrinet
fi

# The registry matches a running server by its program's real path.
"$(realpath "$server")" --registerservice --usermode >/dev/null 2>&1
exec "$host" browse "$1"
