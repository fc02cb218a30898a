# Shared by the scripts that run Lirvo's window and peer viewers side by side under Xvfb (sourced,
# not run): the X server and window manager, the viewers to compare, reading a process's processor
# time and faults from /proc, and medians.
#
# After `peer_windows_start LIRVO[,LIRVO...] PEER...`: DISPLAY names a fresh Xvfb with openbox (when
# installed), `viewers` lists lirvo (or lirvo#1, lirvo#2, ... for several builds) then each PEER that
# is installed, `executable[viewer]` is the program to start, and `ours` is the last Lirvo given.

peer_windows_start() {
  local lirvo=$1
  shift
  local tool
  for tool in Xvfb xdotool mutool; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
  done
  work=$(mktemp -d)
  export HOME=$work XDG_RUNTIME_DIR=$work/run
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  local display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=$display
  manager=
  trap 'kill $manager $xvfb 2>/dev/null; rm -rf "$work"' EXIT
  sleep 1
  if command -v openbox >/dev/null; then
    openbox >/dev/null 2>&1 &
    manager=$!
    sleep 1
  else
    echo "openbox: not installed, the windows run without a window manager"
  fi

  local lirvos i name peer
  IFS=, read -r -a lirvos <<<"$lirvo"
  declare -gA executable
  viewers=()
  for i in "${!lirvos[@]}"; do
    name=lirvo
    [ ${#lirvos[@]} -gt 1 ] && name="lirvo#$((i + 1))"
    viewers+=("$name")
    executable[$name]=${lirvos[$i]}
  done
  ours=${viewers[-1]}
  for peer in "$@"; do
    if command -v "$peer" >/dev/null; then viewers+=("$peer"); else echo "$peer: skipped, not installed"; fi
  done
  tick=$(getconf CLK_TCK)
}

# Processor time in clock ticks (user + system), minor faults and threads of a process.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
faults() { awk '{print $10}' "/proc/$1/stat"; }
threads() { awk '{print $20}' "/proc/$1/stat"; }

# Waits until the process has used no processor time for 0.6 s (at most 30 s).
settle() {
  local pid=$1 last now still=0
  last=$(ticks "$pid")
  for _ in $(seq 300); do
    sleep 0.1
    now=$(ticks "$pid")
    if [ "$now" = "$last" ]; then still=$((still + 1)); else still=0; fi
    last=$now
    [ $still -ge 6 ] && return 0
  done
}

# Starts a viewer on FILE in a 1200 x 1000 window at the screen's corner, waits until it is still,
# and sets `pid`. Each start has fresh settings and history, so no viewer reopens a file where an
# earlier round left it.
open_viewer() {
  local viewer=$1 file=$2 window
  XDG_CONFIG_HOME=$(mktemp -d -p "$work") XDG_DATA_HOME=$(mktemp -d -p "$work") XDG_CACHE_HOME=$(mktemp -d -p "$work") \
    "${executable[$viewer]:-$viewer}" "$file" >/dev/null 2>&1 &
  pid=$!
  window=$(xdotool search --sync --onlyvisible --pid "$pid" | head -1)
  xdotool windowmove "$window" 0 0 windowsize "$window" 1200 1000 windowactivate --sync "$window"
  sleep 1
  settle "$pid"
}

close_viewer() {
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

# The median of the numbers on standard input, separated by spaces or lines.
median() { tr ' ' '\n' | grep . | sort -n | awk '{v[NR]=$1} END {print NR % 2 ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

# Each round's figures, kept by `record_round VIEWER CPU FAULTS` for the medians.
declare -A cpu_runs faults_runs
record_round() {
  cpu_runs[$1]+="$2 "
  faults_runs[$1]+="$3 "
}

# Prints each viewer's medians, named CPU_NAME and FAULTS_NAME, then for each `KIND:PEER` given, when
# that peer ran, the line PREFIX_KIND_ratio_vs_PEER=X (KIND cpu or faults) for the last Lirvo given.
report_medians() {
  local cpu_name=$1 faults_name=$2 prefix=$3 viewer wanted kind peer ours_runs peer_runs
  shift 3
  for viewer in "${viewers[@]}"; do
    echo "$viewer median $cpu_name=$(echo "${cpu_runs[$viewer]}" | median) $faults_name=$(echo "${faults_runs[$viewer]}" | median)"
  done
  for wanted in "$@"; do
    kind=${wanted%%:*} peer=${wanted#*:}
    [ -n "${cpu_runs[$peer]:-}" ] || continue
    if [ "$kind" = cpu ]; then
      ours_runs=${cpu_runs[$ours]} peer_runs=${cpu_runs[$peer]}
    else
      ours_runs=${faults_runs[$ours]} peer_runs=${faults_runs[$peer]}
    fi
    awk -v a="$(echo "$ours_runs" | median)" -v b="$(echo "$peer_runs" | median)" \
      -v name="${prefix}_${kind}_ratio_vs_$peer" 'BEGIN {printf "%s=%.3f\n", name, a / b}'
  done
}
