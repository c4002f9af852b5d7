#!/usr/bin/env bash
# Lists the media of a folder through the whole system: builds the programs a user runs
# (tools/build-run.sh: optimised, in build-release/ or QM_RUN_BUILD_DIR, installing what
# the build needs), registers the staged server for this user, then lets the host
# program browse the folder. Its client module starts the server through the registry;
# the server stops by itself about 18 s after the last host.
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: tools/run.sh DIR" >&2
  exit 1
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$("$root/tools/build-run.sh" | tail -n 1)
stage=$build/stage
server=$stage/Zentrome/Contents/Linux/zentrome
host=$stage/bin/obrinet-host

if [ ! -x "$server" ] || [ ! -x "$host" ]; then
  echo "run.sh: the build left no staged programs in $stage" >&2
  exit 1
fi
# The registry matches a running server by its program's real path.
"$(realpath "$server")" --registerservice --usermode >/dev/null 2>&1
exec "$host" browse "$1"
