# Sourced by run.sh, test.sh and the scripts in scripts/: installs the Debian packages they need, only
# those missing.

# What the program needs to build and run (./run.sh): Qt's Wayland platform so that it runs natively on a
# Wayland desktop, the X client library's headers for the dark title bar it asks for on X11, and the
# Wayland client library with the protocols it speaks beside Qt (activation, KWin's title bar palette)
# and Qt's private headers that hand over Qt's connection.
VEXIL_PACKAGES=(cmake g++ make pkg-config qt6-base-dev qt6-base-private-dev qt6-wayland libxcb1-dev libgif-dev
  libwayland-dev wayland-protocols plasma-wayland-protocols tzdata fonts-dejavu-core ca-certificates)

# What the tests and benchmarks need on top (./test.sh, scripts/robustness.sh): GoogleTest, Google
# Benchmark, the openssl command for a test certificate, clang and its sanitizer and libFuzzer runtime,
# the X server, window managers (openbox; mutter, which refuses a program's own requests to come to the
# front; xfwm4 and IceWM, through VEXIL_X11_WM) and tools of the desktop test, the D-Bus session bus, AT-SPI
# bus and pyatspi through which a desktop test reads the accessible tree, and the Wayland compositors of the
# Wayland desktop tests (weston, KWin with its Breeze title bar, mutter, sway) with the clipboard's
# command-line tools, and KWin's X11 window manager.
VEXIL_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev openssl clang libclang-rt-14-dev
  xvfb openbox mutter xfwm4 icewm xdotool x11-apps x11-utils imagemagick dbus at-spi2-core python3-pyatspi
  weston kwin-wayland kwin-x11 kwin-style-breeze sway wl-clipboard)

# vexil_install_packages [package...]: the program's packages and the ones given.
vexil_install_packages() {
  local missing=()
  for pkg in "${VEXIL_PACKAGES[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
  fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# VEXIL_JOBS caps the parallel build and test jobs (several builds may share one machine).
vexil_jobs() {
  if [ -n "${VEXIL_JOBS:-}" ]; then echo "$VEXIL_JOBS"; else nproc 2>/dev/null || echo 2; fi
}
