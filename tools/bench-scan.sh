#!/usr/bin/env bash
# Times the first scan of a generated tree of N files through the staged programs:
# first browse (scan into an empty catalogue), second browse, search and state,
# against a fresh catalogue under a temporary HOME, beside two floors measured in the
# same run: `find` over the tree and a plain SQLite insert of N rows with the
# catalogue's column and index counts. Prints the server's peak resident size during
# the first browse (VmHWM) and its resident size sampled once a second.
# The server serves one address per user under /tmp; where the system allows it, the
# run gets a /tmp of its own so that it meets no other server of the same user.
# Not run by the tests. QM_BENCH_DIR picks where the tree and catalogue go (default
# /var/tmp); QM_BENCH_KEEP=1 keeps them; QM_RUN_BUILD_DIR picks the build folder;
# QM_BENCH_BUILD names a build folder whose staged programs are used as they are;
# QM_BENCH_DUMP=FILE writes the media table there (without ids and times) to compare.
# Pin it for comparable figures, e.g. `taskset -c 4-7 tools/bench-scan.sh 20000`.
set -euo pipefail
if [ $# -ne 1 ] || ! [[ $1 =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: tools/bench-scan.sh N" >&2
  exit 1
fi
count=$1
root=$(cd "$(dirname "$0")/.." && pwd)

# shellcheck source=tools/bench-common.sh
source "$root/tools/bench-common.sh"
bench_private_tmp bench-scan "$@"

bench_setup bench-scan
tree=$work/tree
catalogue="$XDG_CONFIG_HOME/Quelmarsh Varnhold Server/varnhold3.db"
sampler=

cleanup() {
  [ -n "$sampler" ] && kill "$sampler" 2>/dev/null
  stop_server
  if [ "${QM_BENCH_KEEP:-0}" = 1 ]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

seconds_since() { awk -v a="$(now)" -v b="$1" 'BEGIN { printf "%.3f", a - b }'; }

# The server's resident size, in MiB, once a second into the file.
sample_memory() {
  local pid=
  while :; do
    [ -z "$pid" ] && pid=$(find_server || true)
    if [ -n "$pid" ] && [ -r "/proc/$pid/status" ]; then
      awk '/VmRSS/ { printf "%d ", $2 / 1024 }' "/proc/$pid/status" >>"$work/rss.txt"
    fi
    sleep 1
  done
}

timed() { # name, command...: runs it, stores its time and its output
  local name=$1 start
  shift
  start=$(now)
  if ! "$@" >"$work/$name.out" 2>"$work/$name.err"; then
    echo "$name failed:" >&2
    cat "$work/$name.err" >&2
    exit 1
  fi
  times[$name]=$(seconds_since "$start")
}
declare -A times

echo "generating $count files ..." >&2
python3 "$root/tools/make-scan-tree.py" "$count" "$tree"

find "$tree" -printf '%s %T@\n' >/dev/null # warms the caches
timed find find "$tree" -printf '%s %T@\n'

"$server" --registerservice --usermode >/dev/null 2>&1
sample_memory &
sampler=$!
timed first_browse "$host" browse "$tree"
server_pid=$(find_server)
peak=$(awk '/VmHWM/ { printf "%.1f", $2 / 1024 }' "/proc/$server_pid/status")
kill "$sampler" 2>/dev/null
sampler=
timed second_browse "$host" browse "$tree"
timed search "$host" search "$tree" "FileName contains Kick"
timed state "$host" state "$tree"

# The floor writes N rows of the catalogue's own schema and values (its rows again,
# under new urls where N asks for more) in one transaction of a fresh file.
read -r columns indexes sqlite_seconds < <(python3 - "$catalogue" "$work/floor.db" "$count" <<'EOF'
import sqlite3, sys, time
catalogue, path, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
source = sqlite3.connect(f"file:{catalogue}?mode=ro", uri=True, timeout=30)
schema = [sql for (sql,) in source.execute(
    "SELECT sql FROM sqlite_master WHERE tbl_name = 'media' AND sql IS NOT NULL ORDER BY type DESC")]
names = [row[1] for row in source.execute("PRAGMA table_info(media)")]
stored = source.execute("SELECT * FROM media").fetchall()
url = names.index("url")
# A statement names the columns a row fills; the others stay NULL as in the catalogue.
groups = {}
for i in range(count):
    row = list(stored[i % len(stored)])
    row[url] = f"{row[url]}#{i // len(stored)}"
    filled = tuple(c for c in range(1, len(names)) if row[c] is not None)
    groups.setdefault(filled, []).append([row[c] for c in filled])
db = sqlite3.connect(path, isolation_level=None)
for sql in schema:
    db.execute(sql)
start = time.perf_counter()
db.execute("BEGIN")
for filled, rows in groups.items():
    columns = ", ".join(f'"{names[c]}"' for c in filled)
    db.executemany(f"INSERT INTO media ({columns}) VALUES ({', '.join('?' * len(filled))})", rows)
db.execute("COMMIT")
print(len(names), len(schema) - 1, f"{time.perf_counter() - start:.3f}")
EOF
)
times[sqlite]=$sqlite_seconds

if [ -n "${QM_BENCH_DUMP:-}" ]; then
  # The media table without ids and times, the tree's folder cut from every text, sorted.
  python3 - "$catalogue" "$tree" "$QM_BENCH_DUMP" <<'EOF'
import os, sqlite3, sys
catalogue, tree, target = sys.argv[1:4]
work = os.path.basename(os.path.dirname(tree))
db = sqlite3.connect(f"file:{catalogue}?mode=ro", uri=True, timeout=30)
skipped = {"id", "FileDCreated", "FileDModified"}
names = [row[1] for row in db.execute("PRAGMA table_info(media)") if row[1] not in skipped]
lines = []
for row in db.execute(f"SELECT {', '.join(chr(34) + n + chr(34) for n in names)} FROM media"):
    lines.append("\t".join(f"{n}={str(v).replace(tree, 'TREE').replace(work, 'WORK')}" for n, v in zip(names, row) if v is not None))
with open(target, "w") as out:
    out.write("\n".join(sorted(lines)) + "\n")
EOF
fi

stop_server
browsed=$(wc -l <"$work/first_browse.out")
if ! cmp -s "$work/first_browse.out" "$work/second_browse.out"; then
  echo "the second browse listed other paths than the first" >&2
  exit 1
fi

printf 'tree: %d files in %d folders; first browse listed %d paths; catalogue: %d columns, %d indexes, %s\n' \
  "$count" "$(find "$tree" -mindepth 1 -type d | wc -l)" "$browsed" "$columns" "$indexes" \
  "$(du -h "$catalogue" | cut -f1)"
printf '%-14s %9s %9s %9s\n' step seconds '/ find' '/ sqlite'
for step in find sqlite first_browse second_browse search state; do
  awk -v step="$step" -v t="${times[$step]}" -v f="${times[find]}" -v q="${times[sqlite]}" \
    'BEGIN { printf "%-14s %9.2f %9.1f %9.1f\n", step, t, t / f, t / q }'
done
echo "server peak resident size during the first browse (VmHWM): $peak MiB"
echo "server resident size each second (MiB): $(cat "$work/rss.txt" 2>/dev/null)"
