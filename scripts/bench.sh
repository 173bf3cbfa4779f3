#!/usr/bin/env bash
# Builds loamwick in Release and runs the whole benchmark table: the demo world's start map drawn
# by loamwick (F1, F3, F2, every material quality), by the Irrlicht and Ogre peers and by plain
# OpenGL calls (the driver's limit), the two stress worlds, the goals table from alternating rounds,
# and the Google Benchmark programs of bench/. Prints the tables and keeps every raw line.
#   scripts/bench.sh [--frames N] [--rounds N] [--goals] [--quick] [--no-micro] [BUILD_DIR]
#     --frames N   frames per measured flight (default 600)
#     --rounds N   alternating rounds of the goals table (default 3)
#     --goals      the goals table alone (its rounds, no other table, no Google Benchmark programs)
#     --quick      200 frames and no Google Benchmark programs
#     --no-micro   skip the Google Benchmark programs
#   scripts/bench.sh --tables RESULTS   prints the tables of an earlier run's results.txt
# Results: BUILD_DIR/bench-results/results.txt (one RESULT line per run) and tables.md.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# The markdown tables of a results file: the RESULT lines of the runs, one per line.
print_tables() {
  awk '
    /^RESULT / {
      run = ""
      for (i = 2; i <= NF; ++i) {
        eq = index($i, "=")
        key = substr($i, 1, eq - 1)
        value = substr($i, eq + 1)
        if (key == "run") { run = value; runs[++count] = run }
        v[run, key] = value
      }
    }
    function has(r) { return (r, "fps") in v }
    function ratio(a, b) { return (b + 0 == 0) ? "n/a" : sprintf("%.2f", a / b) }
    function row(r) {
      if (!has(r)) return
      printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", r, v[r, "engine"],
        v[r, "load_ms"], v[r, "mean_ms"], v[r, "median_ms"], v[r, "p99_ms"], v[r, "fps"],
        ((r, "main_thread_cpu_ms") in v) ? v[r, "main_thread_cpu_ms"] : "n/a",
        v[r, "draw_calls"], v[r, "mesh_binds"], v[r, "visible_objects"], v[r, "visibility_percent"],
        v[r, "peak_rss_mib"], v[r, "time_max_rss_mib"], v[r, "load_average"]
    }
    function frame_header() {
      print "| run | engine | load ms | mean ms | median ms | p99 ms | fps | main thread CPU ms | draw calls | mesh binds | visible objects | visibility % | peak RSS MiB | time -v max RSS MiB | load average |"
      print "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
    }
    END {
      print "### Start map, low quality (fixed function): loamwick, the peers and the driver'"'"'s limit"
      print ""
      frame_header()
      row("start-low-F1"); row("start-low-peer"); row("start-low-ogre"); row("start-low-F3")
      row("start-low-ogre-static"); row("start-low-raw-visible"); row("start-low-raw-all"); row("start-low-F2")
      print ""
      if (has("start-low-F1") && has("start-low-peer"))
        printf "- loamwick F1 / Irrlicht peer frames per second: %s\n", ratio(v["start-low-F1", "fps"], v["start-low-peer", "fps"])
      if (has("start-low-F1") && has("start-low-ogre"))
        printf "- loamwick F1 / Ogre, one entity per object: %s\n", ratio(v["start-low-F1", "fps"], v["start-low-ogre", "fps"])
      if (has("start-low-F3") && has("start-low-ogre-static"))
        printf "- loamwick F3 / Ogre StaticGeometry: %s\n", ratio(v["start-low-F3", "fps"], v["start-low-ogre-static", "fps"])
      if (has("start-low-F3") && has("start-low-raw-visible"))
        printf "- F3 frame / raw-GL visible-only frame (mean): %s\n", ratio(v["start-low-F3", "mean_ms"], v["start-low-raw-visible", "mean_ms"])
      if (has("start-low-F1") && has("start-low-F3")) {
        printf "- F1 / F3 draw calls: %s (goal: at least 5)\n", ratio(v["start-low-F1", "draw_calls"], v["start-low-F3", "draw_calls"])
        printf "- F3 / F1 frames per second: %s (goal: above 1)\n", ratio(v["start-low-F3", "fps"], v["start-low-F1", "fps"])
      }
      print ""
      print "### Start map at every material quality"
      print ""
      frame_header()
      split("low medium high", qualities, " ")
      for (q = 1; q <= 3; ++q) for (k = 1; k <= 3; ++k) row("start-" qualities[q] "-F" k)
      print ""
      print "### Stress worlds (low quality)"
      print ""
      frame_header()
      row("stress-256-F1"); row("stress-256-F3"); row("stress-1024-F1")
      print ""
      if (has("stress-256-F1") && has("stress-1024-F1")) {
        printf "- frame time 1024 / 256 world, mean: %s, median: %s (goal: below 1.5)\n", ratio(v["stress-1024-F1", "mean_ms"], v["stress-256-F1", "mean_ms"]), ratio(v["stress-1024-F1", "median_ms"], v["stress-256-F1", "median_ms"])
        printf "- visible objects 1024 / 256 world: %s\n", ratio(v["stress-1024-F1", "visible_objects"], v["stress-256-F1", "visible_objects"])
      }
      print ""
      print "### Camera at rest, loading, light selection and memory (loamwick)"
      print ""
      print "| run | objects | lights | rest frames | index queries at rest | index queries per frame | material set-ups per frame | load ms | load us per object | light selection night ms | day ms | night selection / load | heap after load MiB | heap per object B | heap kept after clear MiB | data files open after load | data sources after load | file bytes held after load | after the flight |"
      print "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
      for (i = 1; i <= count; ++i) {
        r = runs[i]
        if (v[r, "engine"] != "loamwick") continue
        printf "| %s | %s | %s | %s | %s | %s | %s | %s | %.2f | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", r, v[r, "objects"], v[r, "lights"],
          v[r, "rest_frames"], v[r, "rest_index_queries"], v[r, "index_queries_per_frame"],
          v[r, "material_setups_per_frame"], v[r, "load_ms"],
          (v[r, "objects"] + 0 == 0) ? 0 : 1000 * v[r, "load_ms"] / v[r, "objects"],
          v[r, "light_selection_night_ms"], v[r, "light_selection_day_ms"],
          ratio(v[r, "light_selection_night_ms"], v[r, "load_ms"]), v[r, "heap_after_load_mib"],
          v[r, "heap_per_object_bytes"], v[r, "heap_kept_after_clear_mib"], v[r, "open_data_files_after_load"],
          v[r, "data_sources_after_load"], v[r, "file_bytes_after_load"], v[r, "file_bytes_after_flight"]
      }
      print ""
      a = "stress-256-F1"; b = "stress-1024-F1"
      if (has(a) && has(b)) {
        dobj = v[b, "objects"] - v[a, "objects"]
        printf "- load time per object, 1024 / 256 world: %s (goal: about 1, linear)\n", ratio(v[b, "load_ms"] / v[b, "objects"], v[a, "load_ms"] / v[a, "objects"])
        printf "- heap per added object between the stress worlds (shared meshes and textures cancel): %.0f B (goal: under 1024)\n", (v[b, "heap_after_load_mib"] - v[a, "heap_after_load_mib"]) * 1048576 / dobj
        printf "- resident memory per added object between the stress worlds: %.0f B\n", (v[b, "rss_after_load_mib"] - v[a, "rss_after_load_mib"]) * 1048576 / dobj
      }
    }' "$1"
}

# The goals table: each ratio taken within one alternating round, then the median of the rounds.
print_goals() {
  awk '
    /^RESULT / {
      run = ""
      for (i = 2; i <= NF; ++i) {
        eq = index($i, "=")
        key = substr($i, 1, eq - 1)
        value = substr($i, eq + 1)
        if (key == "run") run = value
        v[run, key] = value
      }
      if (match(run, /^goal-r[0-9]+-/)) {
        r = substr(run, 7, RLENGTH - 7) + 0
        if (r > rounds) rounds = r
        order[++count] = run
      }
    }
    function has(r, k) { return (r, k) in v }
    function median(list, n,   i, j, t) {
      for (i = 2; i <= n; ++i) for (j = i; j > 1 && list[j - 1] > list[j]; --j) { t = list[j]; list[j] = list[j - 1]; list[j - 1] = t }
      return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
    }
    # goal LABEL TARGET_TEXT A KEY_A B KEY_B HIGHER LIMIT: the ratio of run A'"'"'s KEY_A to run B'"'"'s KEY_B
    # in every round; HIGHER says whether the goal is a lower bound (else an upper bound).
    function goal(label, target, a, key_a, b, key_b, higher, limit,   r, n, cells, loads, list, x, m, met, ra, rb) {
      n = 0; cells = ""; loads = ""
      for (r = 1; r <= rounds; ++r) {
        ra = "goal-r" r "-" a; rb = "goal-r" r "-" b
        if (has(ra, key_a) && has(rb, key_b) && v[rb, key_b] + 0 != 0) {
          x = v[ra, key_a] / v[rb, key_b]
          list[++n] = x
          cells = cells sprintf(" %.2f |", x)
          loads = loads (loads == "" ? "" : ", ") v[ra, "load_average"] (ra == rb ? "" : "/" v[rb, "load_average"])
        } else cells = cells " n/a |"
      }
      if (n == 0) { printf "| %s | %s |%s n/a | | not measured |\n", label, target, cells; return }
      m = median(list, n)
      met = higher ? (m >= limit) : (m <= limit)
      printf "| %s | %s |%s %.2f | %s | %s |\n", label, target, cells, m, loads, met ? "yes" : "no"
    }
    END {
      if (rounds == 0) exit
      print "### Goals (alternating rounds)"
      print ""
      header = "| goal | target |"
      rule = "|---|---|"
      for (r = 1; r <= rounds; ++r) { header = header " round " r " |"; rule = rule "---|" }
      print header " median | load average (first/second run of each round) | met |"
      print rule "---|---|---|"
      goal("start map, low: loamwick F1 / Irrlicht peer, fps", "at least 2", "low-F1", "fps", "low-irrlicht", "fps", 1, 2)
      goal("start map, low: F1 / Ogre one entity per object, fps", "at least 1.5", "low-F1", "fps", "low-ogre", "fps", 1, 1.5)
      goal("start map, low: F3 / Ogre StaticGeometry, fps", "at least 1.5", "low-F3", "fps", "low-ogre-static", "fps", 1, 1.5)
      goal("start map, low: F3 / F1, fps", "at least 1.3", "low-F3", "fps", "low-F1", "fps", 1, 1.3)
      goal("start map, medium: F3 / F1, fps", "at least 1.3", "medium-F3", "fps", "medium-F1", "fps", 1, 1.3)
      goal("start map, high: F3 / F1, fps", "at least 1.3", "high-F3", "fps", "high-F1", "fps", 1, 1.3)
      goal("start map, low: F3 frame / raw-GL visible-only frame, mean ms", "at most 1.15", "low-F3", "mean_ms", "low-raw-visible", "mean_ms", 0, 1.15)
      goal("20 000 objects (stress-256, F1): night light selection / load time", "below 0.1", "stress-light", "light_selection_night_ms", "stress-light", "load_ms", 0, 0.1)
      printf "| test command on 2 cores, both passes | at most 30 min |"
      for (r = 1; r <= rounds; ++r) printf " |"
      print " | | left to the lead (needs a quiet machine) |"
      print ""
      print "Runs of the rounds (the raw-GL everything mode for reference):"
      print ""
      print "| run | engine | mean ms | median ms | fps | main thread CPU ms | draw calls | visible objects | load ms | light selection night ms | load average |"
      print "|---|---|---|---|---|---|---|---|---|---|---|"
      for (i = 1; i <= count; ++i) {
        q = order[i]
        printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", q, v[q, "engine"], v[q, "mean_ms"], v[q, "median_ms"], v[q, "fps"],
          has(q, "main_thread_cpu_ms") ? v[q, "main_thread_cpu_ms"] : "n/a", v[q, "draw_calls"], v[q, "visible_objects"], v[q, "load_ms"],
          has(q, "light_selection_night_ms") ? v[q, "light_selection_night_ms"] : "n/a", v[q, "load_average"]
      }
    }' "$1"
}

if [ "${1:-}" = "--tables" ]; then
  print_tables "$2"
  print_goals "$2"
  exit 0
fi

frames=600
rounds=3
goals_only=0
micro=1
build_dir=""
while [ $# -gt 0 ]; do
  case "$1" in
    --frames) frames=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --goals) goals_only=1; micro=0; shift ;;
    --quick) frames=200; micro=0; shift ;;
    --no-micro) micro=0; shift ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) build_dir=$1; shift ;;
  esac
done
build_dir=${build_dir:-$root/out/bench}

"$root/scripts/install-deps.sh"
# The peer engines are wanted by this script alone, so they are not in packages.txt.
peer_packages=(libirrlicht-dev libogre-1.12-dev)
missing=()
for package in "${peer_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing the peer engines for the side-by-side runs: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" ||
    { DEBIAN_FRONTEND=noninteractive $sudo apt-get update -qq &&
      DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"; }
fi

# A fresh configure finds the peers even in a build directory made before they were installed.
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
targets=(loamwick-tool loamwick-bench loamwick-raw-gl)
grep -q '^loamwick-peer:' <(ninja -C "$build_dir" -t targets all 2>/dev/null) && targets+=(loamwick-peer)
grep -q '^loamwick-peer-ogre:' <(ninja -C "$build_dir" -t targets all 2>/dev/null) && targets+=(loamwick-peer-ogre)
micro_programs=()
if [ "$micro" -eq 1 ]; then
  for source in "$root"/bench/*_bench.cpp; do
    name=$(basename "$source" .cpp)
    targets+=("$name")
    micro_programs+=("$name")
  done
fi
cmake --build "$build_dir" $(printf -- '--target %s ' "${targets[@]}")

bench="$build_dir/bench/loamwick_bench/loamwick-bench"
peer="$build_dir/bench/peer/loamwick-peer"
ogre="$build_dir/bench/peer/loamwick-peer-ogre"
raw_gl="$build_dir/bench/raw_gl/loamwick-raw-gl"
tool="$build_dir/tools/loamwick-tool"
worlds="$build_dir/bench-worlds"
results_dir="$build_dir/bench-results"
mkdir -p "$worlds" "$results_dir"
results="$results_dir/results.txt"
: >"$results"

echo "== worlds =="
"$tool" demo-world "$worlds/demo"
if ! "$tool" stress-world --medium "$worlds/stress-256"; then
  echo "loamwick-tool has no working stress-world command" >&2
  exit 1
fi
if [ "$goals_only" -eq 0 ] && ! "$tool" stress-world --large "$worlds/stress-1024"; then
  echo "loamwick-tool could not write the large stress world" >&2
  exit 1
fi

# A private virtual display of exactly the window's size, whatever DISPLAY says.
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$fifo"' EXIT
read -r -t 20 number <"$fifo" || { echo "Could not start Xvfb." >&2; exit 1; }
export DISPLAY=":$number" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy vblank_mode=0

# run LABEL PROGRAM ARGS...: one measured run of $frames frames (or $run_frames); its RESULT line
# gets the label, the peak resident memory that /usr/bin/time saw and the load average.
run() {
  local label=$1
  shift
  local log="$results_dir/$label.txt"
  echo "== $label =="
  /usr/bin/time -v -o "$results_dir/$label.time" "$@" --frames "${run_frames:-$frames}" >"$log" 2>"$results_dir/$label.err" ||
    { echo "$label failed:" >&2; cat "$results_dir/$label.err" >&2; exit 1; }
  local rss load
  load=$(cut -d' ' -f1 /proc/loadavg)
  rss=$(awk -F': ' '/Maximum resident set size/ {printf "%.1f", $2 / 1024}' "$results_dir/$label.time")
  grep -v '^RESULT' "$log"
  sed -n "s/^RESULT /RESULT run=$label time_max_rss_mib=$rss load_average=$load /p" "$log" >>"$results"
}

demo="$worlds/demo"
have() { [ -x "$1" ] || { echo "$(basename "$1") was not built (its engine was not found): no run" >&2; return 1; }; }

if [ "$goals_only" -eq 0 ]; then
  run start-low-F1 "$bench" --data "$demo/low" --world F1 --screenshot "$results_dir/start-low-F1.ppm"
  have "$peer" && run start-low-peer "$peer" --data "$demo/low" --world F1 --screenshot "$results_dir/start-low-peer.ppm"
  have "$ogre" && run start-low-ogre "$ogre" --data "$demo/low" --world F1 --screenshot "$results_dir/start-low-ogre.ppm"
  run start-low-F3 "$bench" --data "$demo/low" --world F3 --screenshot "$results_dir/start-low-F3.ppm"
  have "$ogre" && run start-low-ogre-static "$ogre" --data "$demo/low" --world F3 --screenshot "$results_dir/start-low-ogre-static.ppm"
  run start-low-raw-visible "$raw_gl" --draw visible --data "$demo/low" --screenshot "$results_dir/start-low-raw-visible.ppm"
  run start-low-raw-all "$raw_gl" --draw all --data "$demo/low"
  run start-low-F2 "$bench" --data "$demo/low" --world F2
  for quality in medium high; do
    run "start-$quality-F1" "$bench" --data "$demo/$quality" --world F1
    run "start-$quality-F3" "$bench" --data "$demo/$quality" --world F3
    run "start-$quality-F2" "$bench" --data "$demo/$quality" --world F2
  done
  run stress-256-F1 "$bench" --data "$worlds/stress-256/low" --world F1 --map maps/stress.gvx
  run stress-256-F3 "$bench" --data "$worlds/stress-256/low" --world F3 --map maps/stress.gvx
  run stress-1024-F1 "$bench" --data "$worlds/stress-1024/low" --world F1 --map maps/stress.gvx
fi

# The goals: every program of a ratio once per round, next to each other; even rounds run in the
# reverse order, so that a machine getting busier or quieter does not favour one side.
goal_runs=(
  "low-F1|$bench --data $demo/low --world F1"
  "low-irrlicht|$peer --data $demo/low --world F1"
  "low-ogre|$ogre --data $demo/low --world F1"
  "low-F3|$bench --data $demo/low --world F3"
  "low-ogre-static|$ogre --data $demo/low --world F3"
  "low-raw-visible|$raw_gl --draw visible --data $demo/low"
  "low-raw-all|$raw_gl --draw all --data $demo/low"
  "medium-F1|$bench --data $demo/medium --world F1"
  "medium-F3|$bench --data $demo/medium --world F3"
  "high-F1|$bench --data $demo/high --world F1"
  "high-F3|$bench --data $demo/high --world F3"
  "stress-light|$bench --data $worlds/stress-256/low --world F1 --map maps/stress.gvx"
)
for round in $(seq 1 "$rounds"); do
  order=("${goal_runs[@]}")
  if [ $((round % 2)) -eq 0 ]; then
    order=()
    for ((i = ${#goal_runs[@]} - 1; i >= 0; --i)); do order+=("${goal_runs[i]}"); done
  fi
  for entry in "${order[@]}"; do
    name=${entry%%|*}
    read -r -a command <<<"${entry#*|}"
    [ -x "${command[0]}" ] || continue
    # The light selection is timed after the load; a flight of two frames is enough.
    frames_of_run=""
    [ "$name" = "stress-light" ] && frames_of_run=2
    run_frames=$frames_of_run run "goal-r$round-$name" "${command[@]}"
  done
done

{
  [ "$goals_only" -eq 1 ] || print_tables "$results"
  print_goals "$results"
} >"$results_dir/tables.md"

if [ "${#micro_programs[@]}" -gt 0 ]; then
  # The Google Benchmark programs log like the engine does: run them in a scratch directory.
  scratch=$(mktemp -d)
  for name in "${micro_programs[@]}"; do
    echo "== $name =="
    (cd "$scratch" && "$build_dir/bench/$name" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true) |
      tee "$results_dir/$name.txt"
  done
  rm -rf "$scratch"
fi

echo
cat "$results_dir/tables.md"
echo "Raw results: $results; tables: $results_dir/tables.md"
