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

# shellcheck source=tools/bench-common.sh
source "$root/tools/bench-common.sh"
bench_private_tmp bench-hosts "$@"

bench_setup bench-hosts
tree=$work/tree
# The server's log folder: written only while it exists.
mkdir -p "$XDG_DATA_HOME/Quelmarsh/Zentrome/Logs/Server"

cleanup() {
  stop_server
  if [ "${QM_BENCH_KEEP:-0}" = 1 ]; then echo "kept: $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT

echo "generating $files files ..." >&2
python3 "$root/tools/make-scan-tree.py" "$files" "$tree" >/dev/null
"$server" --registerservice --usermode >/dev/null 2>&1

# The holding host keeps the server for the whole run.
start_holder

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
