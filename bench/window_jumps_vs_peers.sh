#!/usr/bin/env bash
# Far jumps in the real windows of Lirvo and of the peer viewers qpdfview and zathura, side by side
# under Xvfb with openbox, driven by xdotool as a user types: processor time, minor page faults and
# threads of each viewer's process, read from /proc.
#
#   bench/window_jumps_vs_peers.sh LIRVO[,LIRVO...] FILE [ROUNDS [WARMUP]]
#
# LIRVO is the lirvo executable (build/app/lirvo), or several separated by commas (a build before and
# after a change, named lirvo#1, lirvo#2, ... and compared with the peers in the same rounds); FILE is
# a long PDF (a manual of some 2,400 pages).
# For each of ROUNDS rounds (default 3), the viewers take turns: each starts with FILE in a 1200 x
# 1000 window, waits until its processor time has settled, makes WARMUP jumps (default 0) that are
# not measured, to pages 50 after those measured (a viewer whose caches are full pays otherwise than a
# fresh one), then jumps ten times to pages spread from 100 to 94% of the document (as jump_bench does), each time typing the number where the viewer
# takes it (Lirvo: its page-number box, then Enter; qpdfview: Ctrl+J, the number, Enter; zathura: the
# number and G) and waiting until its processor time settles again. One line a viewer and round:
#   round=R viewer=V cpu_ms_10_jumps=X minor_faults_10_jumps=Y threads=T
# then the median of the rounds for each viewer and the last lines, for the last LIRVO given,
#   jump_cpu_ratio_vs_qpdfview=X and jump_faults_ratio_vs_qpdfview=X.
# A peer that is not installed is skipped with a line saying so; Xvfb and xdotool are needed, openbox
# is used when it is there.
set -euo pipefail

lirvo=${1:?usage: window_jumps_vs_peers.sh LIRVO FILE [ROUNDS]}
file=${2:?usage: window_jumps_vs_peers.sh LIRVO FILE [ROUNDS]}
rounds=${3:-3}
warmup=${4:-0}
for tool in Xvfb xdotool mutool; do
  command -v "$tool" >/dev/null || { echo "window_jumps_vs_peers: $tool is not installed" >&2; exit 1; }
done
pages=$(mutool info "$file" 2>/dev/null | sed -n 's/^Pages: //p')
[ -n "$pages" ] || { echo "window_jumps_vs_peers: $file does not open" >&2; exit 1; }

work=$(mktemp -d)
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
display=:$((90 + RANDOM % 100))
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

IFS=, read -r -a lirvos <<<"$lirvo"
declare -A executable
viewers=()
for i in "${!lirvos[@]}"; do
  name=lirvo
  [ ${#lirvos[@]} -gt 1 ] && name="lirvo#$((i + 1))"
  viewers+=("$name")
  executable[$name]=${lirvos[$i]}
done
ours=${viewers[-1]}
for peer in qpdfview zathura; do
  if command -v "$peer" >/dev/null; then viewers+=("$peer"); else echo "$peer: skipped, not installed"; fi
done

# Processor time in clock ticks (user + system) and minor faults of a process.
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

jump() {
  local viewer=$1 page=$2
  case $viewer in
    lirvo*) # the page-number box sits left in the tool row
      xdotool mousemove 153 50 click 1
      xdotool key ctrl+a
      xdotool type --delay 20 "$page"
      xdotool key Return ;;
    qpdfview)
      xdotool key ctrl+j
      sleep 0.2
      xdotool type --delay 20 "$page"
      xdotool key Return ;;
    zathura)
      xdotool type --delay 20 "${page}G" ;;
  esac
}

tick=$(getconf CLK_TCK)
declare -A cpu_runs faults_runs
for round in $(seq "$rounds"); do
  for viewer in "${viewers[@]}"; do
    "${executable[$viewer]:-$viewer}" "$file" >/dev/null 2>&1 &
    pid=$!
    window=$(xdotool search --sync --onlyvisible --pid "$pid" | head -1)
    xdotool windowmove "$window" 0 0 windowsize "$window" 1200 1000 windowactivate --sync "$window"
    sleep 1
    settle "$pid"
    for jumpIndex in $(seq 0 $((warmup - 1))); do
      jump "$viewer" $((150 + (pages * 94 / 100 - 150) * jumpIndex / (warmup > 1 ? warmup - 1 : 1)))
      settle "$pid"
    done
    ticks0=$(ticks "$pid") faults0=$(faults "$pid")
    for jumpIndex in $(seq 0 9); do
      page=$((100 + (pages * 94 / 100 - 100) * jumpIndex / 9))
      jump "$viewer" "$page"
      settle "$pid"
    done
    cpu=$((($(ticks "$pid") - ticks0) * 1000 / tick))
    minor=$(($(faults "$pid") - faults0))
    echo "round=$round viewer=$viewer warmup=$warmup cpu_ms_10_jumps=$cpu minor_faults_10_jumps=$minor threads=$(threads "$pid")"
    cpu_runs[$viewer]+="$cpu "
    faults_runs[$viewer]+="$minor "
    kill "$pid"
    wait "$pid" 2>/dev/null || true
  done
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{v[NR]=$1} END {print NR % 2 ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
for viewer in "${viewers[@]}"; do
  echo "$viewer median cpu_ms_10_jumps=$(echo "${cpu_runs[$viewer]}" | median) minor_faults_10_jumps=$(echo "${faults_runs[$viewer]}" | median)"
done
if [ -n "${cpu_runs[qpdfview]:-}" ]; then
  awk -v a="$(echo "${cpu_runs[$ours]}" | median)" -v b="$(echo "${cpu_runs[qpdfview]}" | median)" \
    'BEGIN {printf "jump_cpu_ratio_vs_qpdfview=%.3f\n", a / b}'
  awk -v a="$(echo "${faults_runs[$ours]}" | median)" -v b="$(echo "${faults_runs[qpdfview]}" | median)" \
    'BEGIN {printf "jump_faults_ratio_vs_qpdfview=%.3f\n", a / b}'
fi
