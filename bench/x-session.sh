# Sourced by the scripts that time the real program: a private Xvfb on a display nobody else uses, with
# openbox, and every process started here ended on exit. Sets DISPLAY, work (a scratch folder) and pids.
for tool in Xvfb openbox xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: ./test.sh installs it" >&2; exit 1; }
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

# Xvfb takes the first display that has neither a lock file nor a socket and writes its number once it
# listens, so no other session's server (a test's, another script's) is ever borrowed.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
number=$(tr -dc 0-9 <"$work/display")
[ -n "$number" ] || { echo "Xvfb gave no display" >&2; exit 1; }
export DISPLAY=:$number
openbox >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
sleep 1
unset WAYLAND_DISPLAY QT_SCALE_FACTOR
export VEXIL_OFFLINE=1 TZ=UTC LANG=C.UTF-8 LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb

# A fresh data folder holding the one sheet file.
seed_sheet() {
  local data=$work/data
  rm -rf "$data"
  mkdir -p "$data/pages"
  cp "$1" "$data/pages/6F9619FF-8B86-D011-B42D-00C04FC964FF.txt"
}

# Waits up to two minutes for a window of the process; answers whether one was mapped.
wait_for_window() {
  for _ in $(seq 12000); do
    xdotool search --onlyvisible --pid "$1" >/dev/null 2>&1 && return 0
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.01
  done
  return 1
}

# Starts the program on a fresh data folder holding the one sheet file; sets pid, and opened to the
# seconds until its window was mapped. Fails when no window came within two minutes.
open_program() {
  local start
  seed_sheet "$1"
  start=$(date +%s.%N)
  VEXIL_DATA_DIR=$work/data "$2" >/dev/null 2>&1 &
  pid=$!
  wait_for_window "$pid" || return 1
  opened=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.2f", e - s }')
}

stop_program() {
  kill -TERM "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
