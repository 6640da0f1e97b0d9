#!/usr/bin/env bash
# Times the real program from exec until its window is on the screen, each time with one of the open
# benchmark's sheets alone in a fresh data folder, under a private Xvfb and openbox.
#   VEXIL    the program to time (default build/vexil, the Release build of ./run.sh)
#   BENCH    the interface benchmarks, which write the sheets (default build/test/bench/vexil_ui_bench)
#   REPEAT   runs per sheet (default 1)
set -euo pipefail
cd "$(dirname "$0")/.."
program=${VEXIL:-build/vexil}
bench=${BENCH:-build/test/bench/vexil_ui_bench}
repeat=${REPEAT:-1}
for tool in Xvfb openbox xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: ./test.sh installs it" >&2; exit 1; }
done
for file in "$program" "$bench"; do
  [ -x "$file" ] || { echo "$file is missing: ./run.sh and ./test.sh build it" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"
"$bench" --write-sheets "$work/sheets"

display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
unset WAYLAND_DISPLAY QT_SCALE_FACTOR
export VEXIL_OFFLINE=1 TZ=UTC LANG=C.UTF-8 LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb

for sheet in mixed-2500 mixed-10000 mixed-20000 short-1MB; do
  for _ in $(seq "$repeat"); do
    data=$work/data
    rm -rf "$data"
    mkdir -p "$data/pages"
    cp "$work/sheets/$sheet.txt" "$data/pages/6F9619FF-8B86-D011-B42D-00C04FC964FF.txt"
    start=$(date +%s.%N)
    VEXIL_DATA_DIR=$data "$program" >/dev/null 2>&1 &
    pid=$!
    shown=no
    # Up to two minutes; the window counts once the window manager has mapped it.
    for _ in $(seq 12000); do
      if xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; then shown=yes; break; fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.01
    done
    end=$(date +%s.%N)
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if [ $shown = yes ]; then
      awk -v s="$start" -v e="$end" -v n="$sheet" 'BEGIN { printf "%-12s %6.2f s\n", n, e - s }'
    else
      echo "$sheet: no window within two minutes" >&2
    fi
  done
done
