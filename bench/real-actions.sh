#!/usr/bin/env bash
# What the real program costs on big sheets, under a private Xvfb and openbox, with the view where a user
# is once a sheet is open (at its end): the CPU time of one pointer move over the results, of the first
# key typed after opening, of one later key typed alone the same way (each with the save it brings), of
# later keys typed in a row at the end, and of one key and one Return typed in a line in
# the middle of the sheet, from each thread's schedstat with the idle cost taken off (beside the first
# key and the keys at the end, the window's thread's share alone, whole); then, for the big
# sheets of short lines, the time until the window shows, the memory once the program is idle and the
# window's thread's CPU time per save; then 2 MB pasted at the end and in the middle of a long sheet
# with a key after it (the time until that key is on disk, and the CPU time until the program rests);
# then a tall sheet's window, select all + Delete there and its undo (each until the file on disk shows
# it, so a save's half-second wait is in them), beside what QTextDocument alone takes to take that text
# in, give it up and take it in again. Every program named is measured on each sheet in turn, so that
# the machine's load falls on all of them alike.
#   bench/real-actions.sh PROGRAM...   (default build/vexil, the Release build of ./run.sh)
#   BENCH    the interface benchmarks, which write the sheets (default build/test/bench/vexil_ui_bench)
#   MOVES, KEYS  pointer moves and keys per measure (default 40 and 40)
#   LINES    the sheets' lengths in lines (default "1000 10000 20000 50000 200000"); BIG the big sheets of
#            short lines (default "1MB 5MB"); PASTE the length of the sheet pasted into (default 200000);
#            TALL the tall sheet's lines (default 1600000); any may be empty
#   SAVES    saves timed per big sheet (default 5)
#   GROSS=1  the processor time per action without the idle cost taken off: the caret does not blink
#            while keys come, so taking off what it costs at rest can take off more than was spent
set -euo pipefail
cd "$(dirname "$0")/.."
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=(build/vexil)
bench=${BENCH:-build/test/bench/vexil_ui_bench}
moves=${MOVES:-40}
keys=${KEYS:-40}
lines=${LINES-1000 10000 20000 50000 200000}
big=${BIG-1MB 5MB}
paste=${PASTE-200000}
tall=${TALL-1600000}
saves=${SAVES:-5}
for file in "${programs[@]}" "$bench"; do
  [ -x "$file" ] || { echo "$file is missing: ./run.sh and ./test.sh build it" >&2; exit 1; }
done
source bench/x-session.sh
"$bench" --write-sheets "$work/sheets"

# Processor time of the process's threads so far, in nanoseconds: clock ticks (10 ms) are too coarse
# for actions of a few milliseconds.
ticks() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f", s }'; }
now() { date +%s.%N; }
# The same for the window's thread alone.
main_ticks() { awk '{ printf "%.0f", $1 }' /proc/"$1"/task/"$1"/schedstat; }
seconds_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'; }
sheet_file() { echo "$work/data/pages/6F9619FF-8B86-D011-B42D-00C04FC964FF.txt"; }
size_of() { stat -c %s "$(sheet_file)" 2>/dev/null || echo -1; }
# Waits (up to five minutes) until the sheet's file has that many bytes. One process looks every 10 ms:
# a shell starting stat and sleep a hundred times a second would take a processor from the program
# being timed.
wait_size() {
  python3 -c '
import os, sys, time
path, size = sys.argv[1], int(sys.argv[2])
end = time.monotonic() + 300
while time.monotonic() < end:
    try:
        if os.stat(path).st_size == size:
            sys.exit(0)
    except OSError:
        pass
    time.sleep(0.01)
sys.exit("the file never came to %d bytes" % size)
' "$(sheet_file)" "$1"
}

# Waits (up to two minutes) until the program spends at most 10 ms a second.
wait_idle() {
  local before after
  before=$(ticks "$1")
  for _ in $(seq 120); do
    sleep 1
    after=$(ticks "$1")
    [ $((after - before)) -le 10000000 ] && return 0
    before=$after
  done
  echo "never idle" >&2
}

# Nanoseconds per second while nothing happens (the caret blinks): the least of three seconds, since a
# second that caught some late work (a save, a timer) would take off more than rest costs.
idle_rate() {
  local t0 w0 rate least=
  for _ in 1 2 3; do
    t0=$(ticks "$1")
    w0=$(now)
    sleep 1
    rate=$(awk -v t="$(($(ticks "$1") - t0))" -v w="$(awk -v a="$w0" -v b="$(now)" 'BEGIN { print b - a }')" \
      'BEGIN { printf "%.0f", t / w }')
    if [ -z "$least" ] || [ "$rate" -lt "$least" ]; then least=$rate; fi
  done
  echo "$least"
}

# Milliseconds of CPU per action: the time since t0 less the idle cost since w0, over n actions.
per_action() {
  local pid=$1 t0=$2 w0=$3 n=$4 rate=$5
  awk -v t="$(($(ticks "$pid") - t0))" -v w0="$w0" -v w1="$(now)" -v n="$n" -v r="$rate" \
    'BEGIN { c = (t - r * (w1 - w0)) / n / 1e6; if (c < 0) c = 0; printf "%.2f", c }'
}

# Alternate keys: the key given (a digit unless named), then taking it back, so the sheet is the same
# after every pair.
type_keys() {
  for i in $(seq "$keys"); do
    if [ $((i % 2)) = 1 ]; then xdotool key "${1:-1}"; else xdotool key BackSpace; fi
    sleep 0.15
  done
  # The save follows half a second after the last key.
  sleep 1.5
}

# One key alone, given a second to be handled: sets lone to the CPU it cost, and lonewindow to the
# window's thread's share until just before the save half a second later, whole. The save that follows
# the key (on its own thread) is in the first figure, once for this one key.
lone_key() {
  local t0 w0 m0
  t0=$(ticks "$pid")
  w0=$(now)
  m0=$(main_ticks "$pid")
  xdotool key "$1"
  sleep 0.4
  lonewindow=$(awk -v t="$(($(main_ticks "$pid") - m0))" 'BEGIN { printf "%.2f", t / 1e6 }')
  sleep 0.6
  lone=$(per_action "$pid" "$t0" "$w0" 1 "$rate")
}

launch() {
  open_program "$work/sheets/$1.txt" "$2" || { echo "$1: no window" >&2; return 1; }
  window=$(xdotool search --onlyvisible --pid "$pid" | head -1)
  eval "$(xdotool getwindowgeometry --shell "$window")"
}

[ -z "$lines" ] || printf '%-8s %-12s %12s %12s %12s %12s %12s %12s %12s %12s %12s   %s\n' lines sheet \
  "move (ms)" "first key" "its window" "later key" "its window" "end key" "its window" "middle key" \
  "middle Return" program
for n in $lines; do
  sheet=mixed-$n
  for program in "${programs[@]}"; do
    launch "$sheet" "$program" || continue
    xdotool windowactivate --sync "$window" 2>/dev/null || true
    wait_idle "$pid"
    if [ -n "${GROSS:-}" ]; then rate=0; else rate=$(idle_rate "$pid"); fi
    # The first key after opening, at the end where the sheet opens, given a second to be handled;
    # then one later key alone, measured the same way, after the first one is taken back.
    lone_key 1
    first=$lone
    firstwindow=$lonewindow
    xdotool key BackSpace
    wait_idle "$pid"
    lone_key 2
    xdotool key BackSpace
    wait_idle "$pid"
    # Over the results column, halfway down the window, to and fro over three lines in steps that land
    # on rows and on the spacing between them: the tooltip shows after the first rest and then follows
    # every move, as when a user reads the results.
    rx=$((X + WIDTH - 25))
    ry=$((Y + HEIGHT / 2))
    xdotool mousemove "$rx" "$ry"
    sleep 1.2
    t0=$(ticks "$pid")
    w0=$(now)
    for i in $(seq "$moves"); do
      xdotool mousemove "$rx" $((ry + (i % 8) * 11))
      sleep 0.1
    done
    sleep 0.3
    move=$(per_action "$pid" "$t0" "$w0" "$moves" "$rate")

    xdotool key ctrl+End
    wait_idle "$pid"
    t0=$(ticks "$pid")
    w0=$(now)
    m0=$(main_ticks "$pid")
    type_keys
    endkey=$(per_action "$pid" "$t0" "$w0" "$keys" "$rate")
    endwindow=$(awk -v t="$(($(main_ticks "$pid") - m0))" -v n="$keys" 'BEGIN { printf "%.2f", t / n / 1e6 }')

    # A middle click on the scroll bar takes the view halfway; a click on the text puts the caret in
    # the line there.
    xdotool mousemove $((X + WIDTH - 5)) "$ry" click 2
    sleep 0.5
    xdotool mousemove $((X + WIDTH * 45 / 100)) "$ry" click 1
    xdotool key End
    wait_idle "$pid"
    t0=$(ticks "$pid")
    w0=$(now)
    type_keys
    middlekey=$(per_action "$pid" "$t0" "$w0" "$keys" "$rate")
    wait_idle "$pid"
    t0=$(ticks "$pid")
    w0=$(now)
    type_keys Return
    middlereturn=$(per_action "$pid" "$t0" "$w0" "$keys" "$rate")
    stop_program "$pid"
    printf '%-8s %-12s %12s %12s %12s %12s %12s %12s %12s %12s %12s   %s\n' "${sheet#mixed-}" "$sheet" "$move" \
      "$first" "$firstwindow" "$lone" "$lonewindow" "$endkey" "$endwindow" "$middlekey" "$middlereturn" \
      "$program"
  done
done

[ -z "$big" ] || printf '\n%-12s %12s %12s %12s %14s   %s\n' sheet "window (s)" "RSS (MB)" "peak (MB)" \
  "save (ms)" program
for size in $big; do
  sheet=short-$size
  for program in "${programs[@]}"; do
    if open_program "$work/sheets/$sheet.txt" "$program"; then
      wait_idle "$pid"
      rss=$(awk '/^VmRSS/ { printf "%.0f", $2 / 1024 }' "/proc/$pid/status")
      peak=$(awk '/^VmHWM/ { printf "%.0f", $2 / 1024 }' "/proc/$pid/status")
      # The window's thread from a moment after a key (handled by then) until its save is on disk, less
      # what that thread spends at rest: what the save costs it.
      window=$(xdotool search --onlyvisible --pid "$pid" | head -1)
      xdotool windowactivate --sync "$window" 2>/dev/null || true
      m0=$(main_ticks "$pid")
      sleep 2
      mrate=$(awk -v t="$(($(main_ticks "$pid") - m0))" 'BEGIN { printf "%.0f", t / 2 }')
      total=0
      for i in $(seq "$saves"); do
        if [ $((i % 2)) = 1 ]; then xdotool key 1; else xdotool key BackSpace; fi
        sleep 0.25
        before=$(stat -c %Y.%y "$(sheet_file)" 2>/dev/null || echo none)
        m0=$(main_ticks "$pid")
        w0=$(now)
        for _ in $(seq 1000); do
          [ "$(stat -c %Y.%y "$(sheet_file)" 2>/dev/null || echo none)" != "$before" ] && break
          sleep 0.01
        done
        sleep 0.1
        total=$(awk -v s="$total" -v t="$(($(main_ticks "$pid") - m0))" -v w0="$w0" -v w1="$(now)" -v r="$mrate" \
          'BEGIN { c = (t - r * (w1 - w0)) / 1e6; if (c < 0) c = 0; printf "%.3f", s + c }')
        sleep 0.5
      done
      save=$(awk -v s="$total" -v n="$saves" 'BEGIN { printf "%.2f", s / n }')
      printf '%-12s %12s %12s %12s %14s   %s\n' "$sheet" "$opened" "$rss" "$peak" "$save" "$program"
    else
      echo "$sheet: no window within two minutes" >&2
    fi
    stop_program "$pid"
  done
done

if [ -n "$paste" ]; then
  clip=$work/sheets/paste-2MB.txt
  "$bench" --hold-clipboard "$clip" >"$work/clipboard" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do grep -q holding "$work/clipboard" && break; sleep 0.1; done
  printf '\n%-8s %-14s %12s %12s   %s\n' where sheet "on disk (s)" "CPU (s)" program
  for where in end middle; do
    sheet=mixed-$paste
    for program in "${programs[@]}"; do
      launch "$sheet" "$program" || continue
      xdotool windowactivate --sync "$window" 2>/dev/null || true
      wait_idle "$pid"
      if [ "$where" = middle ]; then
        ry=$((Y + HEIGHT / 2))
        xdotool mousemove $((X + WIDTH - 5)) "$ry" click 2
        sleep 0.5
        xdotool mousemove $((X + WIDTH * 45 / 100)) "$ry" click 1
        xdotool key Home
      else
        xdotool key ctrl+End
      fi
      wait_idle "$pid"
      if [ -n "${GROSS:-}" ]; then rate=0; else rate=$(idle_rate "$pid"); fi
      # The pasted text and one key after it.
      expected=$(($(size_of) + $(stat -c %s "$clip") + 1))
      t0=$(ticks "$pid")
      w0=$(now)
      xdotool key ctrl+v
      xdotool key 9
      wait_size "$expected" || true
      ondisk=$(seconds_since "$w0")
      wait_idle "$pid"
      cpu=$(per_action "$pid" "$t0" "$w0" 1000 "$rate")
      stop_program "$pid"
      printf '%-8s %-14s %12s %12s   %s\n' "$where" "$sheet" "$ondisk" "$cpu" "$program"
    done
  done
fi

if [ -n "$tall" ]; then
  sheet=tall-$tall
  [ -f "$work/sheets/$sheet.txt" ] || "$bench" --write-sheets "$work/sheets" >/dev/null
  printf '\n%-14s %12s %12s %12s   %s\n' sheet "window (s)" "delete (s)" "undo (s)" program
  read -r docin docout docagain < <("$bench" --time-document "$work/sheets/$sheet.txt")
  for program in "${programs[@]}"; do
    if open_program "$work/sheets/$sheet.txt" "$program"; then
      window=$(xdotool search --onlyvisible --pid "$pid" | head -1)
      xdotool windowactivate --sync "$window" 2>/dev/null || true
      wait_idle "$pid"
      whole=$(size_of)
      w0=$(now)
      xdotool key ctrl+a Delete
      wait_size 0 || true
      deleted=$(seconds_since "$w0")
      wait_idle "$pid"
      w0=$(now)
      xdotool key ctrl+z
      wait_size "$whole" || true
      undone=$(seconds_since "$w0")
      printf '%-14s %12s %12s %12s   %s\n' "$sheet" "$opened" "$deleted" "$undone" "$program"
    else
      echo "$sheet: no window within two minutes" >&2
    fi
    stop_program "$pid"
  done
  awk -v a="$docin" -v b="$docout" -v c="$docagain" 'BEGIN { printf "QTextDocument alone: takes the text in in %.2f s, gives it up in %.2f s, takes it in again in %.2f s\n", a / 1000, b / 1000, c / 1000 }'
fi
