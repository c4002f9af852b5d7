# What the benchmark scripts share; sourced, not run. They use the run build's staged
# programs against a fresh catalogue under a temporary HOME, in a /tmp of their own
# where the system allows it.

now() { date +%s.%N; }

# Runs the calling script again in a /tmp of its own and exits with its status, so that
# it meets no other server of the same user; returns where that cannot be made or once
# inside. The private /tmp is a folder on the same disk bound over /tmp, not a tmpfs:
# the server treats a /tmp on a volume of its own differently. NAME names the folder.
bench_private_tmp() { # NAME, the script's arguments...
  local name=$1 status
  shift
  [ -z "${QM_BENCH_PRIVATE_TMP:-}" ] && unshare --mount --propagation private true 2>/dev/null || return 0
  QM_BENCH_PRIVATE_TMP=$(mktemp -d "${QM_BENCH_DIR:-/var/tmp}/$name-tmp.XXXXXX")
  export QM_BENCH_PRIVATE_TMP
  chmod 1777 "$QM_BENCH_PRIVATE_TMP"
  # shellcheck disable=SC2016
  unshare --mount --propagation private bash -c 'mount --bind "$QM_BENCH_PRIVATE_TMP" /tmp && exec "$0" "$@"' "$0" "$@" &&
    status=0 || status=$?
  rm -rf "$QM_BENCH_PRIVATE_TMP"
  exit "$status"
}

# Sets server and host from the run build (or QM_BENCH_BUILD), and work, a fresh folder
# named after NAME, with HOME and the XDG folders below it.
bench_setup() { # NAME
  local build
  build=${QM_BENCH_BUILD:-$("$root/tools/build-run.sh" | tail -n 1)}
  server=$(realpath "$build/stage/Zentrome/Contents/Linux/zentrome")
  host=$build/stage/bin/obrinet-host
  work=$(mktemp -d "${QM_BENCH_DIR:-/var/tmp}/$1.XXXXXX")
  export HOME=$work/home
  export XDG_DATA_HOME=$HOME/data XDG_CONFIG_HOME=$HOME/config XDG_CACHE_HOME=$HOME/cache
  export XDG_STATE_HOME=$HOME/state QUELMARSH_SYSTEM_DATA=$HOME/system
  mkdir -p "$HOME"
  holder=
  holder_input=
  server_pid=
}

# The server the registry started: the process record of the running-services file.
find_server() {
  local file=$XDG_DATA_HOME/Quelmarsh/MediaServices/ServicesRunning.xml
  [ -f "$file" ] && grep -o 'process-id="[0-9]*"' "$file" | head -n 1 | tr -dc 0-9
}

# Starts an `obrinet-host hold` host that keeps the server running until stop_server;
# it reads its standard input from a pipe that stays open until then. Sets server_pid.
start_holder() {
  mkfifo "$work/hold.in"
  "$host" hold <"$work/hold.in" >"$work/hold.out" 2>"$work/hold.err" &
  holder=$!
  exec {holder_input}>"$work/hold.in"
  for _ in $(seq 600); do
    grep -q connected "$work/hold.out" 2>/dev/null && break
    kill -0 "$holder" 2>/dev/null || { echo "the holding host ended:" >&2; cat "$work/hold.err" >&2; exit 1; }
    sleep 0.1
  done
  grep -q connected "$work/hold.out" || { echo "the holding host did not connect" >&2; exit 1; }
  server_pid=$(find_server)
}

# Lets the holding host go, then stops the server through its shutdown file (killing it
# after 60 s).
stop_server() {
  [ -n "$holder_input" ] && exec {holder_input}>&- && holder_input=
  [ -n "$holder" ] && { wait "$holder" 2>/dev/null || true; holder=; }
  [ -n "$server_pid" ] || return 0
  mkdir -p "$XDG_DATA_HOME/Quelmarsh"
  touch "$XDG_DATA_HOME/Quelmarsh/Zentrome.shutdown"
  for _ in $(seq 600); do
    kill -0 "$server_pid" 2>/dev/null || { server_pid=; return 0; }
    sleep 0.1
  done
  echo "the server did not stop; killing $server_pid" >&2
  kill -9 "$server_pid" 2>/dev/null || true
  server_pid=
}
