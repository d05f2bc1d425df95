#!/usr/bin/env bash
# Measures the host CPU that a program waiting for a key costs in the window: runs dosrun
# --window on a small program that shows text and waits (with its cursor blinking, and with
# the cursor off), and kestort --window on a presentation whose script waits with waitkey;
# reads the process's user+system time from /proc over a fixed span and prints it as a share
# of one core. Starts a private Xvfb when there is no $DISPLAY.
#   bench/window_idle_cpu.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"; [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true' EXIT

if [ -z "${DISPLAY:-}" ]; then
  display=:$((80 + $$ % 100))
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.05; done
  export DISPLAY=$display
fi

nasm -f bin -o "$work/KEYS.COM" "$root/tests/host/programs/keys.asm"
sed 's/^org 100h/org 100h\n  mov ah, 01h\n  mov cx, 2000h\n  int 10h/' "$root/tests/host/programs/keys.asm" \
  >"$work/nocursor.asm"
nasm -f bin -o "$work/NOCUR.COM" "$work/nocursor.asm"

# The interpreter waiting for a key: a presentation whose script is one waitkey.
printf 'waitkey\r\n' >"$work/wait.txt"
(cd "$work" && "$build/kltool" create wait.kl wait.txt >/dev/null)

hz=$(getconf CLK_TCK)
for program in KEYS.COM NOCUR.COM wait.kl; do
  if [ "$program" = wait.kl ]; then
    (cd "$work" && exec "$build/kestort" --window wait.kl 2>/dev/null) &
  else
    (cd "$work" && exec "$build/dosrun" --window "$program" 2>/dev/null) &
  fi
  pid=$!
  sleep 1.5  # start-up is not idling
  before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep "$seconds"
  after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  awk -v p="$program" -v t=$((after - before)) -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "%-10s waiting for a key: %.1f%% of a core\n", p, 100 * t / hz / s }'
done
