#!/usr/bin/env bash
# Scrolling through a whole document by mouse wheel in the real windows of Lirvo and of the peer
# viewers evince, qpdfview and zathura, side by side under Xvfb with openbox: processor time and
# minor page faults per page scrolled, read from /proc.
#
#   bench/window_scroll_vs_peers.sh LIRVO[,LIRVO...] FILE [ROUNDS]
#
# LIRVO is the lirvo executable, or several separated by commas (builds before and after a change);
# FILE is a document of some 30 pages of text (a part of a manual, say). For each of ROUNDS rounds
# (default 3) the viewers take turns: each starts with FILE in a 1200 x 1000 window and waits until
# its processor time has settled; then, with the pointer over the pages, the wheel turns down 20
# notches at a time, 25 ms apart, as a user spins it, until two batches in a row leave the screen as
# it was (the end of the document is reached and shown; xwd reads the screen), and it waits until the
# viewer is still. Every viewer thus shows every page once whatever its wheel step and page size; the cost is
# divided by the pages scrolled past (the page count less one). One line a viewer and round:
#   round=R viewer=V notches=N cpu_ms_per_page=X minor_faults_per_page=Y
# then the median of the rounds for each viewer and, for the last LIRVO given, the last line
#   scroll_cpu_ratio_vs_evince=X
set -euo pipefail

lirvo=${1:?usage: window_scroll_vs_peers.sh LIRVO FILE [ROUNDS]}
file=${2:?usage: window_scroll_vs_peers.sh LIRVO FILE [ROUNDS]}
rounds=${3:-3}
command -v xwd >/dev/null || { echo "window_scroll_vs_peers: xwd is not installed" >&2; exit 1; }
source "$(dirname "$0")/support/peer_windows.sh"
pages=$(mutool info "$file" 2>/dev/null | sed -n 's/^Pages: //p')
[ -n "$pages" ] && [ "$pages" -ge 2 ] || { echo "window_scroll_vs_peers: $file does not open or has one page" >&2; exit 1; }
peer_windows_start "$lirvo" evince qpdfview zathura

for round in $(seq "$rounds"); do
  for viewer in "${viewers[@]}"; do
    open_viewer "$viewer" "$file"
    xdotool mousemove 600 600
    ticks0=$(ticks "$pid") faults0=$(faults "$pid")
    notches=0 unchanged=0 shown=
    for _ in $(seq 200); do
      xdotool click --repeat 20 --delay 25 5
      notches=$((notches + 20))
      settle "$pid"
      now=$(xwd -root -silent | md5sum)
      if [ "$now" = "$shown" ]; then unchanged=$((unchanged + 1)); else unchanged=0; fi
      shown=$now
      [ $unchanged -ge 2 ] && break
    done
    settle "$pid"
    cpu=$(awk -v t=$(($(ticks "$pid") - ticks0)) -v hz="$tick" -v p="$pages" 'BEGIN {printf "%.1f", t * 1000 / hz / (p - 1)}')
    minor=$(awk -v f=$(($(faults "$pid") - faults0)) -v p="$pages" 'BEGIN {printf "%.0f", f / (p - 1)}')
    echo "round=$round viewer=$viewer notches=$notches cpu_ms_per_page=$cpu minor_faults_per_page=$minor"
    record_round "$viewer" "$cpu" "$minor"
    close_viewer
  done
done

report_medians cpu_ms_per_page minor_faults_per_page scroll cpu:evince
