#!/usr/bin/env bash
# A run recorded in a window (real, uneven frame times; drawing that runs only when the
# picture changes) replays headless to the same state hash: what the game does must not hang
# on what was drawn. Usage: window_replay.sh GAME FOLDER. Skipped (77) without a display.
set -u
game=$1
dir=$2
if [ -z "${DISPLAY:-}" ]; then
    echo "no display: skipped"
    exit 77
fi
mkdir -p "$dir"
recorded=$("$game" --demo --demo-level 0 --frames 150 --record "$dir/window.rec" --state-hash \
    --data-dir "$dir" --fresh-data | grep '^state hash: ')
replayed=$("$game" --headless --replay "$dir/window.rec" --state-hash | grep '^state hash: ')
echo "recorded in a window: $recorded"
echo "replayed headless:    $replayed"
[ -n "$recorded" ] && [ "$recorded" = "$replayed" ]
