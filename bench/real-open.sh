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
for file in "$program" "$bench"; do
  [ -x "$file" ] || { echo "$file is missing: ./run.sh and ./test.sh build it" >&2; exit 1; }
done
source bench/x-session.sh
"$bench" --write-sheets "$work/sheets"

for sheet in mixed-2500 mixed-10000 mixed-20000 short-1MB; do
  for _ in $(seq "$repeat"); do
    # The window counts once the window manager has mapped it.
    if open_program "$work/sheets/$sheet.txt" "$program"; then
      printf '%-12s %6s s\n' "$sheet" "$opened"
    else
      echo "$sheet: no window within two minutes" >&2
    fi
    stop_program "$pid"
  done
done
