#!/usr/bin/env bash
# Installs a build into a temporary prefix owned by root (when run as root) and starts the installed
# program once, as an ordinary user nobody registered anything for, on a virtual display and
# against the service stand-in: it must show its main window and no message, and end cleanly
# by its File, Exit menu. Usage: tools/check-install.sh [BUILD-DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
work=$(mktemp -d)
chmod 755 "$work"
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
home=$work/home
mkdir "$home"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  id tavimo-check >/dev/null 2>&1 || useradd --no-create-home --home-dir /nonexistent tavimo-check
  chown tavimo-check: "$home"
  as_user=(setpriv --reuid=tavimo-check --regid=tavimo-check --init-groups)
fi

"$build/bin/tavimo-service-standin" >"$work/service" &
pids+=($!)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do
  [ -s "$work/service" ] && [ -s "$work/display" ] && break
  sleep 0.1
done
host=$(head -n1 "$work/service")
export DISPLAY=:$(head -n1 "$work/display")

env -i PATH=/usr/bin:/bin HOME="$home" DISPLAY="$DISPLAY" SDL_AUDIODRIVER=dummy TAVIMO_SERVICE_HOST="$host" \
  TAVIMO_CONNECTIVITY_URL="http://$host/" "${as_user[@]}" "$work/prefix/bin/tavimo" >"$work/log" 2>&1 &
program=$!
window=$(timeout 30 xdotool search --sync --name '^Tavimo 1\.0\.0$' | head -n1) || true
sleep 1
shown=$(xwininfo -root -children | sed -n 's/^ *0x[0-9a-f]* "\(.*\)": .*/\1/p' | grep -v -x -e 'tavimo' -e 'Tavimo 1.0.0' || true)
if [ -z "$window" ] || [ -n "$shown" ]; then
  echo "check-install: the installed program did not show its main window alone; windows: ${shown:-none}" >&2
  cat "$work/log" >&2
  kill "$program" 2>/dev/null || true
  exit 1
fi
xdotool windowfocus --sync "$window" key alt+f
sleep 0.5
xdotool key x
timeout 20 tail --pid="$program" -f /dev/null || kill "$program" 2>/dev/null || true
rc=0
wait "$program" || rc=$?
if [ "$rc" -ne 0 ]; then
  echo "check-install: the installed program did not end cleanly (status $rc)" >&2
  cat "$work/log" >&2
  exit 1
fi
echo "check-install: the installed program showed its main window and ended cleanly"
