#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need; with --fuzz also
# the compiler and runtime of the `fuzz` preset (clang and libFuzzer).
# Idempotent: packages already present are left as they are.
set -euo pipefail

fuzz=false
for argument in "$@"; do
  case "$argument" in
    --fuzz) fuzz=true ;;
    *) echo "usage: setup.sh [--fuzz]" >&2; exit 1 ;;
  esac
done

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config python3
  # the linker of the g++ builds: a third of the default linker's processor time
  mold
  # links the release client with the functions its start runs first (mold cannot order them)
  lld
  # test and benchmark frameworks
  libgtest-dev libgmock-dev libbenchmark-dev
  # libraries the product links
  qtbase5-dev
  libboost-dev libboost-system-dev libboost-thread-dev libboost-chrono-dev libboost-program-options-dev
  libace-dev librapidxml-dev rapidjson-dev
  zlib1g-dev libminizip-dev libjpeg62-turbo-dev liblzo2-dev
  libssh2-1-dev libcurl4-openssl-dev libssl-dev
  # read beside the start-up: the system's font configuration, which Qt's font database uses
  libfontconfig-dev
  # the server side of the product's own SFTP server program
  libssh-dev
  # brings up the loopback of the test connection server's private network namespace (ip)
  iproute2
  # loopback peers of the end-to-end tests
  openssh-server openssh-client tinyproxy stunnel4 openssl socat microsocks squid
  # reads the SFTP server program's host-key file independently
  dropbear-bin
  # the X display of the unattended remote host's end-to-end test and of the monitor tests
  xvfb
  # the screen server the VNC server wrapper runs (and its second form with its password
  # tool), and an independent viewer that checks what it serves
  x11vnc tigervnc-scraping-server tigervnc-tools vncsnapshot
  # paints the known pattern that the RFB client's real-server tests compare against, and a
  # second real server of those tests (an X server and VNC server in one)
  x11-xserver-utils tigervnc-standalone-server
  # the window manager under which the dialog screenshots are taken (title bars, flags)
  openbox
  # finds the client's main window by its title on the end-to-end test's display
  xdotool
  # logs the pointer and key events that reach a shared display (xev)
  x11-utils
  # gives a shared display the keyboard layout of a customer in the key tests (setxkbmap)
  x11-xkb-utils
  # puts text on a shared display's cut buffer and reads it there
  xclip
  # takes the pictures of the client program's windows on the end-to-end tests' display
  scrot
  # the system tray under Xvfb in which the customer tray's icon is photographed
  trayer
  # Qt's German dictionary, from which the interface's texts of Qt's own (the text fields'
  # context menus) are German like the rest
  qttranslations5-l10n
  # the free typefaces the shared UI resources take the interface's two fonts from (the text
  # face from the core set, the narrower bold face of the headings from the extra one)
  fonts-dejavu-core fonts-dejavu-extra
  # the locale sources from which the number-form tests compile a German locale of their own
  locales
  # independent readers and writers of the picture-format tests
  pngcheck libjpeg-turbo-progs
  # Qt's SVG picture plugin: without it the drawing that the supporter's-picture test offers
  # could not be decoded anyway, and its refusal would go unchecked
  libqt5svg5
  # the reference encoder of the tile encoder benchmark (linked into that benchmark only)
  libvncserver-dev
  # independent readers of the message texts in the tests
  libxml2-utils jq
  # independent writers and checkers of the archive tests
  zip unzip
  # checks the autostart entries the client writes
  desktop-file-utils
  # independent readers of the session recordings (SWF tag chain, file type)
  python3-yaswfp file
  # shows a recording's HTML page headless, as a browser without the player plug-in does
  chromium
  # prints the threads of a test's child process that hangs, before the test ends it
  gdb
  # tells the start-up benchmark when a program maps its first window
  libxcb1-dev
  # asks for the administrator's rights where a start needs them (the system's pkexec, by its
  # whole path)
  pkexec
  # the session bus of the tests of the accessibility bridge's bus
  dbus-daemon
  # the small ext4 disk on a loop device that the tests of a disk running out part-way fill
  e2fsprogs mount
)
if $fuzz; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
