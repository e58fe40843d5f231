#!/usr/bin/env bash
# The windowed start-up as a player gets it, on an empty font cache: the font baked on threads
# of its own while the window and its GL driver open, then frames drawn and the run ended.
# The thread sanitizer build runs it too. Skipped (status 77) without a display.
#   startup.sh GAME WORK_DIR
set -u
[ -n "${DISPLAY:-}" ] || { echo "no display (run under xvfb-run)"; exit 77; }
game=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
XDG_CACHE_HOME="$work/cache" "$game" --data-dir "$work/data" --fresh-data --frames 20 \
  --ads none >"$work/out" 2>&1
status=$?
[ $status -eq 0 ] || { echo "the windowed start-up ended with status $status:"; tail -20 "$work/out"; exit 1; }
if ! ls "$work/cache/farm-tractor/"* >/dev/null 2>&1; then
  echo "the font was not baked into the cache"
  exit 1
fi
echo "started, drew 20 frames and ended"
