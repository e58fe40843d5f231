#!/usr/bin/env bash
# Two real games on one data folder: the second is refused with a message naming the first and
# exit status 2, and once the first is killed (kill -9, no goodbye) a game starts there again.
#   two_games.sh GAME DATA_DIR
set -u
game=$1
data=$2
rm -rf "$data"
"$game" --headless --data-dir "$data" --frames 100000000 >/dev/null &
first=$!
trap 'kill -9 $first 2>/dev/null' EXIT
for _ in $(seq 100); do
  [ -s "$data/farm-tractor.lock" ] && break
  sleep 0.05
done
"$game" --headless --data-dir "$data" --frames 3 >/dev/null 2>"$data.err"
status=$?
if [ $status -ne 2 ] || ! grep -q "another game (process $first) is playing on the data folder" "$data.err"; then
  echo "the second game was not refused: status $status, said: $(cat "$data.err")"
  exit 1
fi
kill -9 $first
wait $first 2>/dev/null
if ! "$game" --headless --data-dir "$data" --frames 3 >/dev/null 2>"$data.err"; then
  echo "a game could not start after the first was killed: $(cat "$data.err")"
  exit 1
fi
echo "the second game was refused while the first played, and started once it was gone"
