#!/usr/bin/env bash
# Measures how the server serves many hosts at once: one server kept running by an
# `obrinet-host hold` host, a generated tree of FILES files scanned once, then for each
# count N (default 1 8 16 50) N hosts started at once, each running
# `search TREE 'FileName contains %'`. Prints per count the median and longest time a
# command took, the commands answered per second (N over the time from the first start
# to the last end) and the failures: a host that exited non-zero or printed other
# paths than the single reference search. Uses the run build's staged programs
# against a fresh catalogue under a temporary HOME.
# The server serves one address per user under /tmp; where the system allows it, the
# run gets a /tmp of its own so that it meets no other server of the same user.
# Not run by the tests. QM_BENCH_DIR picks where the tree and catalogue go (default
# /var/tmp); QM_BENCH_KEEP=1 keeps them (the hosts' outputs and the server log too);
# QM_RUN_BUILD_DIR picks the build folder; QM_BENCH_BUILD names a build folder whose
# staged programs are used as they are; QM_BENCH_FILES sets the tree's size (2000).
# Pin it for comparable figures, e.g. `taskset -c 4-7 tools/bench-hosts.sh 1 8 16 50`.
set -euo pipefail
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1 8 16 50)
for count in "${counts[@]}"; do
  if ! [[ $count =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: tools/bench-hosts.sh [N ...]" >&2
    exit 1
  fi
done
files=${QM_BENCH_FILES:-2000}
root=$(cd "$(dirname "$0")/.." && pwd)

# As in bench-scan.sh: a folder on the same disk bound over /tmp, not a tmpfs.
if [ -z "${QM_BENCH_PRIVATE_TMP:-}" ] && unshare --mount --propagation private true 2>/dev/null; then
  QM_BENCH_PRIVATE_TMP=$(mktemp -d "${QM_BENCH_DIR:-/var/tmp}/bench-hosts-tmp.XXXXXX")
  export QM_BENCH_PRIVATE_TMP
  chmod 1777 "$QM_BENCH_PRIVATE_TMP"
  # shellcheck disable=SC2016
  unshare --mount --propagation private bash -c 'mount --bind "$QM_BENCH_PRIVATE_TMP" /tmp && exec "$0" "$@"' "$0" "$@" &&
    status=0 || status=$?
  rm -rf "$QM_BENCH_PRIVATE_TMP"
  exit "$status"
fi

build=${QM_BENCH_BUILD:-$("$root/tools/build-run.sh" | tail -n 1)}
server=$(realpath "$build/stage/Zentrome/Contents/Linux/zentrome")
host=$build/stage/bin/obrinet-host

work=$(mktemp -d "${QM_BENCH_DIR:-/var/tmp}/bench-hosts.XXXXXX")
tree=$work/tree
export HOME=$work/home
export XDG_DATA_HOME=$HOME/data XDG_CONFIG_HOME=$HOME/config XDG_CACHE_HOME=$HOME/cache
export XDG_STATE_HOME=$HOME/state QUELMARSH_SYSTEM_DATA=$HOME/system
# The server's log folder: written only while it exists.
mkdir -p "$XDG_DATA_HOME/Quelmarsh/Zentrome/Logs/Server"
holder=
holder_input=
server_pid=

now() { date +%s.%N; }

# The server the registry started: the process record of the running-services file.
find_server() {
  local file=$XDG_DATA_HOME/Quelmarsh/MediaServices/ServicesRunning.xml
  [ -f "$file" ] && grep -o 'process-id="[0-9]*"' "$file" | head -n 1 | tr -dc 0-9
}

stop_server() {
  [ -n "$holder_input" ] && exec {holder_input}>&- && holder_input=
  [ -n "$holder" ] && { wait "$holder" 2>/dev/null || true; holder=; }
  [ -n "$server_pid" ] || return 0
  touch "$XDG_DATA_HOME/Quelmarsh/Zentrome.shutdown"
  for _ in $(seq 600); do
    kill -0 "$server_pid" 2>/dev/null || { server_pid=; return 0; }
    sleep 0.1
  done
  echo "the server did not stop; killing $server_pid" >&2
  kill -9 "$server_pid" 2>/dev/null || true
  server_pid=
}
cleanup() {
  stop_server
  if [ "${QM_BENCH_KEEP:-0}" = 1 ]; then echo "kept: $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT

echo "generating $files files ..." >&2
python3 "$root/tools/make-scan-tree.py" "$files" "$tree" >/dev/null
"$server" --registerservice --usermode >/dev/null 2>&1

# The holding host keeps the server between the rounds; it reads its standard input
# from a pipe that stays open until the end.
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

condition='FileName contains %'
"$host" browse "$tree" >/dev/null 2>"$work/scan.err" || { cat "$work/scan.err" >&2; exit 1; }
"$host" search "$tree" "$condition" >"$work/reference.out" 2>"$work/reference.err" ||
  { cat "$work/reference.err" >&2; exit 1; }
answers=$(wc -l <"$work/reference.out")
echo "tree: $files files; each search answers $answers paths; server process $server_pid" >&2

printf '%6s %10s %10s %10s %9s\n' hosts 'median s' 'longest s' 'commands/s' failures
for count in "${counts[@]}"; do
  round=$work/round-$count
  mkdir -p "$round"
  start=$(now)
  pids=()
  for i in $(seq "$count"); do
    (
      began=$(now)
      status=0
      "$host" search "$tree" "$condition" >"$round/$i.out" 2>"$round/$i.err" || status=$?
      echo "$status $(awk -v a="$(now)" -v b="$began" 'BEGIN { printf "%.3f", a - b }')" >"$round/$i.result"
    ) &
    pids+=($!)
  done
  wait "${pids[@]}"
  wall=$(awk -v a="$(now)" -v b="$start" 'BEGIN { printf "%.3f", a - b }')
  failures=0
  for i in $(seq "$count"); do
    read -r status _ <"$round/$i.result"
    if [ "$status" != 0 ] || ! cmp -s "$round/$i.out" "$work/reference.out"; then
      failures=$((failures + 1))
      echo "host $i of $count: exit $status: $(head -c 300 "$round/$i.err")" >&2
    fi
  done
  cut -d' ' -f2 "$round"/*.result | sort -n | awk -v n="$count" -v wall="$wall" -v failed="$failures" '
    { t[NR] = $1 }
    END {
      median = (n % 2) ? t[(n + 1) / 2] : (t[n / 2] + t[n / 2 + 1]) / 2
      printf "%6d %10.2f %10.2f %10.2f %9d\n", n, median, t[n], n / wall, failed
    }'
done
