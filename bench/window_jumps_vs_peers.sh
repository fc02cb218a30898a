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

lirvo=${1:?usage: window_jumps_vs_peers.sh LIRVO FILE [ROUNDS [WARMUP]]}
file=${2:?usage: window_jumps_vs_peers.sh LIRVO FILE [ROUNDS [WARMUP]]}
rounds=${3:-3}
warmup=${4:-0}
source "$(dirname "$0")/support/peer_windows.sh"
pages=$(mutool info "$file" 2>/dev/null | sed -n 's/^Pages: //p')
[ -n "$pages" ] || { echo "window_jumps_vs_peers: $file does not open" >&2; exit 1; }
peer_windows_start "$lirvo" qpdfview zathura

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

for round in $(seq "$rounds"); do
  for viewer in "${viewers[@]}"; do
    open_viewer "$viewer" "$file"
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
    record_round "$viewer" "$cpu" "$minor"
    close_viewer
  done
done

report_medians cpu_ms_10_jumps minor_faults_10_jumps jump cpu:qpdfview faults:qpdfview
