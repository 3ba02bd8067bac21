#!/usr/bin/env bash
# Times one benchmark binary at two commits side by side: each commit is checked out in a
# worktree of its own under build/compare/ and built there (Release, with the benchmarks),
# then both binaries run at the same time, each pinned to one core, ROUNDS times, the cores
# swapped each round so neither commit keeps the better core. Prints every case's median
# CPU time over all repetitions of all rounds at each commit, and new/old.
#
#   bench/compare-commits.sh OLD [NEW] [FILTER]
#
# NEW defaults to HEAD; FILTER (a --benchmark_filter) to the four calls cases of
# bench/script_calls. BENCH=<name> times bench_<name> (default script_calls); CPUS="a b"
# the two cores (default the last two); ROUNDS (default 3), REPS repetitions a run
# (default 5); JOBS the build's parallel jobs (default 4).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
old=$(git rev-parse --verify "${1:?usage: bench/compare-commits.sh OLD [NEW] [FILTER]}^{commit}")
new=$(git rev-parse --verify "${2:-HEAD}^{commit}")
filter=${3:-'^(RegisteredCall10K|StateCall10K|FinalizersEveryFrame200|CloseWithFinalizers5000)/'}
bench=bench_${BENCH:-script_calls}
read -r cpu_a cpu_b <<<"${CPUS:-$(($(nproc) - 2)) $(($(nproc) - 1))}"
rounds=${ROUNDS:-3}
reps=${REPS:-5}
lua_source=$root/build/deps/lua-5.1.5
out=$root/build/compare/results-$(date +%s)
mkdir -p "$out"

build() {
  local sha=$1 dir=$root/build/compare/${1:0:12}
  if [ ! -d "$dir" ]; then
    git worktree add --detach "$dir" "$sha" >&2
  fi
  [ "$(git -C "$dir" rev-parse HEAD)" = "$sha" ] || { echo "$dir is not at $sha" >&2; exit 1; }
  cmake -S "$dir" -B "$dir/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DENGINE_TESTS=OFF \
    -DENGINE_BENCH=ON -DVQ_LUA_SOURCE="$lua_source" >&2
  cmake --build "$dir/build/bench" --target "$bench" --parallel "${JOBS:-4}" >&2
  echo "$dir/build/bench/bench/$bench"
}

old_bin=$(build "$old")
new_bin=$(build "$new")

run() {  # binary, core, json
  taskset -c "$2" "$1" --benchmark_filter="$filter" --benchmark_repetitions="$reps" \
    --benchmark_enable_random_interleaving=true --benchmark_out="$3" --benchmark_out_format=json >/dev/null
}
for round in $(seq 1 "$rounds"); do
  if [ $((round % 2)) = 1 ]; then old_cpu=$cpu_a new_cpu=$cpu_b; else old_cpu=$cpu_b new_cpu=$cpu_a; fi
  echo "round $round of $rounds: ${old:0:8} on core $old_cpu, ${new:0:8} on core $new_cpu" >&2
  run "$old_bin" "$old_cpu" "$out/old-$round.json" &
  old_pid=$!
  run "$new_bin" "$new_cpu" "$out/new-$round.json" &
  new_pid=$!
  wait "$old_pid"
  wait "$new_pid"
done

python3 - "$out" "${old:0:8}" "${new:0:8}" <<'EOF'
import glob, json, statistics, sys
out, old, new = sys.argv[1:]
def times(side):
    found = {}
    for path in sorted(glob.glob(f"{out}/{side}-*.json")):
        for run in json.load(open(path))["benchmarks"]:
            if run.get("run_type") == "iteration" and not run.get("error_occurred"):
                found.setdefault(run["run_name"], []).append(run["cpu_time"])  # per iteration
    return found
a, b = times("old"), times("new")
print(f"{'case':48} {old:>12} {new:>12}  new/old  (CPU time an iteration, median of all repetitions)")
for name in sorted(set(a) & set(b)):
    ma, mb = statistics.median(a[name]), statistics.median(b[name])
    print(f"{name:48} {ma:12.1f} {mb:12.1f}  {mb / ma:7.3f}  ({len(a[name])}, {len(b[name])} reps)")
EOF
