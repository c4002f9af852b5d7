#!/usr/bin/env bash
# Measures how the server serves hosts that send commands in steady streams: HOSTS host
# loops (default 50) run for SECONDS (default 600), each starting one host after the
# other with a command picked at random: browse, search 'FileName contains Kick', state
# of a folder, or tag MediaRating of a file. The loops work on two generated trees of
# FILES files each: one stays as it is (its browse and search answers are checked), the
# other is changed once a second meanwhile (files added, renamed and deleted, folders
# made and moved). One server serves them all, kept running by an `obrinet-host hold`
# host. Prints the commands answered, the failures (a host that exited non-zero, was cut
# at the limit or printed a wrong answer) and the median and longest wait, in all and
# per command, and whether the server process stayed the same.
# Uses the run build's staged programs against a fresh catalogue under a temporary HOME;
# where the system allows it the run gets a /tmp of its own, so that it meets no other
# server of the same user.
# Not run by the tests. QM_BENCH_DIR picks where the trees and catalogue go (default
# /var/tmp); QM_BENCH_KEEP=1 keeps them (the hosts' outputs, each wrong answer whole in
# wrong.LOOP.TIME, and the server log too);
# QM_RUN_BUILD_DIR picks the build folder; QM_BENCH_BUILD names a build folder whose
# staged programs are used as they are; QM_BENCH_FILES sets the trees' size (2000);
# QM_BENCH_LIMIT cuts a command after that many seconds (120).
# Pin it for comparable figures, e.g. `taskset -c 6,7 tools/bench-streams.sh 50 600`.
set -euo pipefail
hosts=${1:-50}
seconds=${2:-600}
if ! [[ $hosts =~ ^[1-9][0-9]*$ && $seconds =~ ^[1-9][0-9]*$ ]] || [ $# -gt 2 ]; then
  echo "usage: tools/bench-streams.sh [HOSTS [SECONDS]]" >&2
  exit 1
fi
files=${QM_BENCH_FILES:-2000}
limit=${QM_BENCH_LIMIT:-120}
root=$(cd "$(dirname "$0")/.." && pwd)

# shellcheck source=tools/bench-common.sh
source "$root/tools/bench-common.sh"
bench_private_tmp bench-streams "$@"

bench_setup bench-streams
stable=$work/stable
changing=$work/changing
# The server's log folder: written only while it exists.
mkdir -p "$XDG_DATA_HOME/Quelmarsh/Zentrome/Logs/Server"
loops=()

cleanup() {
  # Only loops still running: a bare wait would wait for the holding host too.
  if [ ${#loops[@]} -gt 0 ]; then
    kill "${loops[@]}" 2>/dev/null || true
    wait "${loops[@]}" 2>/dev/null || true
  fi
  stop_server
  if [ "${QM_BENCH_KEEP:-0}" = 1 ]; then echo "kept: $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT

echo "generating 2 x $files files ..." >&2
python3 "$root/tools/make-scan-tree.py" "$files" "$stable" >/dev/null
python3 "$root/tools/make-scan-tree.py" "$files" "$changing" >/dev/null
"$server" --registerservice --usermode >/dev/null 2>&1

# The holding host keeps the server for the whole run.
start_holder

# The stable tree's answers, once both trees are scanned; tagging only touches files
# whose name has no "Kick" in it, so the search answer stays the same.
condition='FileName contains Kick'
for tree in "$stable" "$changing"; do
  "$host" browse "$tree" >/dev/null 2>"$work/scan.err" || { cat "$work/scan.err" >&2; exit 1; }
done
"$host" browse "$stable" | LC_ALL=C sort >"$work/browse.expected"
"$host" search "$stable" "$condition" | LC_ALL=C sort >"$work/search.expected"
find "$stable" "$changing" -name '*.wav' ! -iname '*kick*' | LC_ALL=C sort >"$work/taggable"
# The changes only touch the first 400 files of the changing tree; the rest stay taggable.
find "$changing" -name '*.wav' | LC_ALL=C sort | awk 'NR <= 400' >"$work/victims"
grep -vxF -f "$work/victims" "$work/taggable" >"$work/taggable.kept" || true
folders=$(find "$stable" "$changing" -mindepth 1 -maxdepth 2 -type d | LC_ALL=C sort)
echo "trees: 2 x $files files; $hosts host loops for $seconds s; server process $server_pid" >&2

end=$(($(date +%s) + seconds))
mkdir -p "$work/loops"

# One host loop: a command at random until the end, one line per command:
# command, exit status, seconds, right (1) or wrong (0).
host_loop() {
  local n=$1 out=$work/loops/$1 pick tree cmd began status right
  RANDOM=$((n * 7919 + 1))
  while [ "$(date +%s)" -lt "$end" ]; do
    pick=$((RANDOM % 10))
    if [ $((RANDOM % 2)) = 0 ]; then tree=$stable; else tree=$changing; fi
    case $pick in
      0 | 1 | 2) cmd=(browse "$tree") ;;
      3 | 4 | 5) cmd=(search "$tree" "$condition") ;;
      6) cmd=(state "$(sed -n "$((RANDOM % $(wc -l <<<"$folders") + 1))p" <<<"$folders")") ;;
      *) cmd=(tag "$(shuf -n 1 "$work/taggable.kept")" "MediaRating=$((RANDOM % 5 + 1))") ;;
    esac
    began=$(now)
    status=0
    timeout "$limit" "$host" "${cmd[@]}" >"$out.out" 2>"$out.err" || status=$?
    right=1
    if [ "$status" = 0 ] && [ "$tree" = "$stable" ]; then
      case ${cmd[0]} in
        browse) LC_ALL=C sort "$out.out" | cmp -s - "$work/browse.expected" || right=0 ;;
        search) LC_ALL=C sort "$out.out" | cmp -s - "$work/search.expected" || right=0 ;;
      esac
    fi
    if [ "$status" != 0 ] || [ "$right" = 0 ]; then
      { echo "host loop $n: ${cmd[*]}: exit $status"; head -c 300 "$out.err"; echo; } >>"$work/failures"
    fi
    # A wrong answer is kept whole, to be compared with the expected one.
    if [ "$right" = 0 ]; then cp "$out.out" "$work/wrong.$n.$(date +%s%N)"; fi
    echo "${cmd[0]} $status $(awk -v a="$(now)" -v b="$began" 'BEGIN { printf "%.3f", a - b }') $right" >>"$out.log"
  done
}

# Changes the changing tree once a second: adds, renames and deletes files, makes
# folders and now and then moves one.
change_loop() {
  local n=0 victim folder
  mapfile -t victims <"$work/victims"
  while [ "$(date +%s)" -lt "$end" ]; do
    victim=${victims[$((n % ${#victims[@]}))]}
    folder=$(dirname "${victims[$(((n * 7) % ${#victims[@]}))]}")
    cp "${victims[0]}" "$folder/added $n.wav" 2>/dev/null || true
    case $((n % 3)) in
      0) if [ -e "$victim" ]; then mv "$victim" "${victim%.wav} renamed.wav" || true; fi ;;
      1) rm -f "$victim" ;;
      2) mkdir -p "$folder/new $n" && { cp "$folder/added $n.wav" "$folder/new $n/x.wav" 2>/dev/null || true; } ;;
    esac
    if [ $((n % 20)) = 19 ] && [ -d "$folder/new $((n - 10))" ]; then mv "$folder/new $((n - 10))" "$folder/moved $n" || true; fi
    n=$((n + 1))
    sleep 1
  done
}

change_loop &
loops+=($!)
for n in $(seq "$hosts"); do
  host_loop "$n" &
  loops+=($!)
done
wait "${loops[@]}"
loops=()

after=$(find_server)
cat "$work"/loops/*.log >"$work/all.log"
# Median and longest of the seconds on standard input.
waits() { sort -n | awk '{ t[NR] = $1 } END { if (NR) printf "median %.2f s, longest %.2f s", t[int((NR + 1) / 2)], t[NR] }'; }
total=$(wc -l <"$work/all.log")
answered=$(awk '$2 == 0 && $4 == 1' "$work/all.log" | wc -l)
echo "commands $total, answered $answered, failures $((total - answered)); wait: $(cut -d' ' -f3 "$work/all.log" | waits)"
for cmd in browse search state tag; do
  printf '  %-6s %5d commands, %s\n' "$cmd" "$(grep -c "^$cmd " "$work/all.log" || true)" \
    "$(awk -v c="$cmd" '$1 == c { print $3 }' "$work/all.log" | waits)"
done
echo "server process: $server_pid before, ${after:-none} after"
if [ -s "$work/failures" ]; then
  echo "first failures:" >&2
  head -n 20 "$work/failures" >&2
fi
