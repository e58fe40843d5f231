#!/usr/bin/env bash
# Runs the game once for each argument list (separated by ---) and passes when every run
# printed the same "state hash:" line, exactly: usage same_hash.sh GAME ARGS... --- ARGS...
set -u
game=$1
shift
runs=()
current=()
for a in "$@"; do
    if [ "$a" = "---" ]; then
        runs+=("${current[*]}")
        current=()
    else
        current+=("$a")
    fi
done
runs+=("${current[*]}")
first=""
status=0
for r in "${runs[@]}"; do
    # shellcheck disable=SC2086 # the arguments of one run, split as they were given
    line=$("$game" $r | grep '^state hash: ' | tail -n 1)
    echo "$line  <- $r"
    if [ -z "$line" ]; then
        echo "no state hash printed" >&2
        status=1
    elif [ -z "$first" ]; then
        first=$line
    elif [ "$line" != "$first" ]; then
        status=1
    fi
done
[ $status -eq 0 ] || echo "the runs ended in different states" >&2
exit $status
