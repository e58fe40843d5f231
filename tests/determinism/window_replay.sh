#!/usr/bin/env bash
# A run recorded in a window (real, uneven frame times; drawing that runs only when the
# picture changes) replays headless to the same state hash: what the game does must not hang
# on what was drawn. And a window's run with --steady-frames ends where the same run headless
# does, whatever its frames took (the browser's test drives count on it). That run asks for no
# ads, as those drives do: in a window the simulated ad network draws its fills from a fresh
# seed each run, so now and then a banner does not fill where the headless run's does. Usage:
# window_replay.sh GAME FOLDER. Skipped (77) without a display.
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
steady=(--demo --demo-level 0 --frames 150 --fps 30 --state-hash --fresh-data --ads none)
windowed=$("$game" "${steady[@]}" --steady-frames --data-dir "$dir/steady" | grep '^state hash: ')
headless=$("$game" "${steady[@]}" --headless --data-dir "$dir/headless" | grep '^state hash: ')
echo "steady in a window:   $windowed"
echo "the same headless:    $headless"
[ -n "$recorded" ] && [ "$recorded" = "$replayed" ] && [ -n "$windowed" ] && [ "$windowed" = "$headless" ]
