#!/usr/bin/env bash
# Kills the program with SIGKILL at random moments of a win, again and again
# on one save, and after every kill checks what the next start will find:
#  - the save passes SQLite's integrity check (a journal the kill left is
#    played back first, as the program's own start does);
#  - every win the results screen showed before a kill is in the save: the
#    level finished at least as often as its results were shown as saved, with
#    the stars shown, and the next level open.
# Every run starts on the save the killed run before it left, so each start
# also meets what a kill did to it (a journal, a half-done start-up).
#
#   kill_loop.sh PROGRAM CONTENT [KILLS] [SECONDS]
#
# KILLS (default 20) kills, or fewer when SECONDS (default 100) have passed
# by the start of a run; at least three runs are always made. The level is
# the content's sample cavern, which its spout wins without a touch: its
# file name is given to the first level row of the save, so its win is
# written like any level's.
set -euo pipefail

program=${1:?program}
content=${2:?content folder}
kills=${3:-20}
budget=${4:-100}
level=/Tarrow/Levels/sample_cavern

command -v sqlite3 >/dev/null || { echo "kill_loop: needs the sqlite3 program" >&2; exit 1; }

work=$(mktemp -d)
child=
cleanup() {
  if [[ -n $child ]]; then kill -KILL "$child" 2>/dev/null || true; wait "$child" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
user="$work/user"
mkdir -p "$user"
save="$user/tarrow-Lite.db"

run() {  # run ARGS...: the program in the background on the user folder; pid in $child
  "$program" --content "$content" --user "$user" --headless "$@" >>"$work/out" 2>>"$work/err" &
  child=$!
}

fail() {
  echo "kill_loop: $*" >&2
  echo "--- last run's log (tail) ---" >&2
  tail -n 40 "$work/err" >&2 || true
  exit 1
}

# The first start installs the save.
run --frames 2
wait "$child" || fail "the first start failed"
child=
[[ -f $save ]] || fail "no save after the first start"
sqlite3 "$save" "UPDATE LevelInfo SET Filename = '$level' WHERE ID = 1" || fail "cannot prepare the save"

shown=0       # wins shown as saved so far
stars=0       # the most stars shown
win_after=0   # seconds from a start to its results, once seen (0: not yet)
started=$SECONDS
made=0
for ((i = 1; i <= kills; ++i)); do
  if ((i > 3 && SECONDS - started >= budget)); then
    break
  fi
  : >"$work/err"
  run --level "$level" --frames 100000 --verbose
  began=$(date +%s.%N)
  if [[ $win_after == 0 ]]; then
    # Until a win has been seen, a run lasts until its results show (killed
    # at once then) or 90 s.
    limit=90
  else
    # A random moment up to a little past the usual win, in milliseconds.
    limit=$(awk -v w="$win_after" -v r="$RANDOM" 'BEGIN { printf "%.3f", (w + 1.0) * r / 32767 }')
  fi
  while kill -0 "$child" 2>/dev/null; do
    now=$(date +%s.%N)
    elapsed=$(awk -v a="$began" -v b="$now" 'BEGIN { printf "%.3f", b - a }')
    if awk -v e="$elapsed" -v l="$limit" 'BEGIN { exit !(e >= l) }'; then
      break
    fi
    if [[ $win_after == 0 ]] && grep -q "results shown: $level won" "$work/err"; then
      win_after=$elapsed
      break
    fi
    sleep 0.05
  done
  kill -KILL "$child" 2>/dev/null || fail "run $i ended by itself"
  wait "$child" 2>/dev/null || true
  child=
  made=$i

  saved=$(grep -c "results shown: $level won, stars [0-9]*, score -\?[0-9]*, saved" "$work/err" || true)
  if ((saved > 0)); then
    shown=$((shown + saved))
    s=$(grep -o "results shown: $level won, stars [0-9]*" "$work/err" | tail -n 1 | sed 's/.* //')
    ((s > stars)) && stars=$s
  fi
  check=$(sqlite3 "$save" "PRAGMA integrity_check") || fail "run $i: the save cannot be opened"
  [[ $check == ok ]] || fail "run $i: the save is damaged: $check"
  row=$(sqlite3 "$save" "SELECT TimesFinished, Stars, (SELECT Unlocked FROM LevelInfo WHERE ID = 2)
                         FROM LevelInfo WHERE ID = 1") || fail "run $i: the save cannot be read"
  IFS='|' read -r finished kept_stars next_open <<<"$row"
  ((finished >= shown)) || fail "run $i: $shown win(s) shown, the save keeps $finished"
  ((kept_stars >= stars)) || fail "run $i: $stars star(s) shown, the save keeps $kept_stars"
  if ((shown > 0 && next_open != 1)); then
    fail "run $i: a win was shown, the next level is locked"
  fi
done

[[ $win_after != 0 ]] || fail "no run reached the results"
((shown > 0)) || fail "no win was shown before a kill"
echo "kill_loop: $made kills in $((SECONDS - started)) s; $shown win(s) shown, all kept; save intact"
