#!/usr/bin/env bash
# tov-demo-bbs as a newcomer runs it: its options as tov reads them (never a
# folder named like an option), and --simulate playing calls on a fresh demo that
# tov's reports then read as the screens do: records whole, the caller file kept
# to its bound, every new caller's visit found in SYSTEM.LOG, new users' records
# and answers found, the old contents of every file kept in front of the new.
#   demo_bbs_test.sh DEMO TOV VERSION
set -uo pipefail
demo=$(realpath "$1") tov=$(realpath "$2") version=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/tov-demo-bbs-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0 number=0

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# --- the options --------------------------------------------------------------------

# Each case: arguments (split at spaces) | exit status | standard output's first
# line (a pattern) | standard error (a pattern; "" for none) | what the folder
# the command ran in holds afterwards ("" for nothing).
see='; see tov-demo-bbs --help$'
cases=(
  "--help|0|^Usage: tov-demo-bbs \[--\] DIR$|||"
  "-h|0|^Usage: tov-demo-bbs \[--\] DIR$|||"
  "--version|0|^tov-demo-bbs $version$|||"
  "-x|2||^tov-demo-bbs: unknown option \"-x\"$see|"
  "-x demo|2||^tov-demo-bbs: unknown option \"-x\"$see|"
  "--bogus|2||^tov-demo-bbs: unknown option \"--bogus\"$see|"
  "|2||^tov-demo-bbs: DIR is required$see|"
  "--|2||^tov-demo-bbs: DIR is required$see|"
  "one two|2||^tov-demo-bbs: unexpected argument \"two\"$see|"
  "-- -x|0|||-x"
  "-- --help|0|||--help"
  "--rate 3 demo|2||^tov-demo-bbs: --rate requires --simulate$see|"
  "--count 3 demo|2||^tov-demo-bbs: --count requires --simulate$see|"
  "--simulate --rate 0 demo|2||^tov-demo-bbs: --rate: N is a number of calls a minute above 0, not \"0\"$see|"
  "--simulate --rate -2 demo|2||--rate: N is a number of calls a minute above 0, not \"-2\"$see|"
  "--simulate --rate abc demo|2||--rate: N is a number .* not \"abc\"$see|"
  "--simulate --rate nan demo|2||--rate: N is a number .* not \"nan\"$see|"
  "--simulate --rate inf demo|2||--rate: N is a number .* not \"inf\"$see|"
  "--simulate --rate 1e999 demo|2||--rate: N is a number .* not \"1e999\"$see|"
  "--simulate --count 0 demo|2||--count: K is a whole number of calls above 0, not \"0\"$see|"
  "--simulate --count 1.5 demo|2||--count: K is a whole number .* not \"1.5\"$see|"
  "--simulate nowhere|1||^tov-demo-bbs: nowhere holds no demo BBS: neither nowhere/BBS/TOV.CFG nor nowhere/TOV.CFG is there|"
)
for case in "${cases[@]}"; do
  IFS='|' read -r arguments status out err holds <<<"$case"
  here=$work/options/$((++number))
  mkdir -p "$here"
  # shellcheck disable=SC2086  # the arguments are split at spaces on purpose
  (cd "$here" && exec "$demo" $arguments) >"$work/out" 2>"$work/err"
  got=$?
  what="tov-demo-bbs $arguments"
  [ "$got" -eq "$status" ] || fail "$what: exit status $got, not $status"
  if [ -n "$out" ]; then
    grep -qE -- "$out" <(head -n 1 "$work/out") || fail "$what: standard output begins \"$(head -n 1 "$work/out")\""
  else
    [ ! -s "$work/out" ] || fail "$what: wrote \"$(head -n 1 "$work/out")\" on standard output"
  fi
  if [ -n "$err" ]; then
    [ "$(wc -l <"$work/err")" -eq 1 ] && grep -qE -- "$err" "$work/err" || fail "$what: standard error says \"$(cat "$work/err")\""
  else
    [ ! -s "$work/err" ] || fail "$what: standard error says \"$(cat "$work/err")\""
  fi
  [ "$(ls -A "$here")" = "$holds" ] || fail "$what: the folder holds \"$(ls -A "$here" | tr '\n' ' ')\", not \"$holds\""
  [ -z "$holds" ] || [ -s "$here/$holds/BBS/TOV.CFG" ] || fail "$what: no demo BBS written into $holds"
done
usage=$("$demo" --help)
for option in --simulate --rate --count --seed --version; do
  grep -q -- "$option" <<<"$usage" || fail "tov-demo-bbs --help does not show $option"
done
grep -q 'it writes only there: a node of TOV.CFG outside it is refused' <<<"$usage" ||
  fail "tov-demo-bbs --help does not tell that --simulate writes only in DIR"
# A standard output that refuses the text ends as tov's does.
for option in --help --version; do
  "$demo" "$option" >/dev/full 2>"$work/err"
  got=$?
  [ "$got" -eq 101 ] || fail "tov-demo-bbs $option >/dev/full: exit status $got, not 101"
  grep -qx 'tov-demo-bbs: run-time error 101: writing standard output: .*' "$work/err" ||
    fail "tov-demo-bbs $option >/dev/full: standard error says \"$(cat "$work/err")\""
done

# --- calls played on the demo -------------------------------------------------------

board=$work/board
bbs=$board/BBS
"$demo" "$board" || fail "tov-demo-bbs $board: exit status $?"
cp -r "$board" "$work/before"
calls=60
"$demo" --simulate --rate 600000 --count $calls --seed 11 "$board" >"$work/played" 2>"$work/err"
got=$?
[ "$got" -eq 0 ] || fail "--simulate --count $calls: exit status $got: $(cat "$work/err")"
[ ! -s "$work/err" ] || fail "--simulate: standard error says \"$(cat "$work/err")\""
grep -E '^node [0-9]+ ' "$work/played" >"$work/calls"
[ "$(wc -l <"$work/calls")" -eq $calls ] || fail "--simulate --count $calls told $(wc -l <"$work/calls") calls"

# What was there stays in front of what came.
for file in BBS/USERS.BBS BBS/SUSERS.BBS BBS/NEWUSER.ASW BBS/NODE1/SYSTEM.LOG BBS/NODE1/ERRORS.LOG \
  BBS/NODE2/SYSTEM.LOG BBS/NODE1/CONFIG.BBS BBS/MOX.SEC; do
  cmp -s -n "$(stat -c %s "$work/before/$file")" "$work/before/$file" "$board/$file" ||
    fail "$file: the demo's contents are no longer at its start"
done
cmp -s "$work/before/BBS/NODE1/CONFIG.BBS" "$bbs/NODE1/CONFIG.BBS" || fail "CONFIG.BBS was changed"
for file in "$bbs/NEWUSER.ASW" "$bbs"/NODE*/SYSTEM.LOG "$bbs"/NODE*/ERRORS.LOG; do
  [ "$(grep -vc $'\r$' "$file")" -eq 0 ] && [ "$(tail -c 1 "$file" | od -An -c | tr -d ' ')" = '\n' ] ||
    fail "$file: a line that does not end in CR LF"
done
for pair in USERS.BBS:158 SUSERS.BBS:684; do
  [ $(($(stat -c %s "$bbs/${pair%:*}") % ${pair#*:})) -eq 0 ] || fail "${pair%:*}: a record cut short"
done

# Each node's caller file: appended to its bound of 30 records, then written
# again with the last 15. The calls of a node are the visits that came into its
# SYSTEM.LOG; the list shows them newest first, as they were told.
bounded=0
for node in 1 2; do
  log=$bbs/NODE$node/SYSTEM.LOG
  played=$(($(grep -c ' offline'$'\r$' "$log") - $(grep -c ' offline'$'\r$' "$work/before/BBS/NODE$node/SYSTEM.LOG")))
  [ "$played" -eq "$(grep -c "^node $node " "$work/calls")" ] || fail "node $node: $played visits for $(grep -c "^node $node " "$work/calls") calls"
  records=$(($(stat -c %s "$work/before/BBS/NODE$node/SLCALLER.BBS") / 86))
  for ((call = 0; call < played; ++call)); do
    if [ "$records" -ge 30 ]; then records=15 bounded=1; else records=$((records + 1)); fi
  done
  size=$(stat -c %s "$bbs/NODE$node/SLCALLER.BBS")
  [ $((size % 86)) -eq 0 ] || fail "node $node: SLCALLER.BBS of $size bytes, not whole records"
  [ $((size / 86)) -eq "$records" ] || fail "node $node: $((size / 86)) caller records, not $records"
  shown=$((played < 15 ? played : 15))
  want=$(grep "^node $node " "$work/calls" | tail -n $shown | tac | sed -E 's/^node [0-9]+ +[0-9-]+ [0-9:]+-[0-9:]+  //; s/ \(new user\)$//')
  got=$("$tov" callers --node $node --format csv "$bbs" | tail -n +2 | head -n $shown | cut -d, -f4)
  [ "$got" = "$want" ] || fail "node $node: the list shows $(tr '\n' ',' <<<"$got"), not $(tr '\n' ',' <<<"$want")"
  # Every new caller on the list: the visit of that call, from its log-on to its log-off.
  for ((row = 1; row <= shown; ++row)); do
    name=$(sed -n "${row}p" <<<"$want")
    visit=$("$tov" visit --node $node --row $row "$bbs" 2>&1) || fail "node $node row $row: tov visit: $visit"
    logon=$("$tov" callers --node $node --format csv "$bbs" | sed -n "$((row + 1))p" | cut -d, -f7)
    grep -qE "^[0-9]{2}-[A-Z][a-z]{2}-[0-9]{2} $logon  $name online at (the local console|[0-9]+ baud), node $node$" <<<"$(head -n 1 <<<"$visit")" ||
      fail "node $node row $row: the visit begins \"$(head -n 1 <<<"$visit")\""
    grep -qE "  $name offline$" <<<"$visit" || fail "node $node row $row: the visit of $name has no log-off"
  done
done
[ "$bounded" -eq 1 ] || fail "no node's caller file reached its bound in $calls calls"

# New users: their records and their answers, as tov finds them.
new_users=$(grep ' (new user)$' "$work/calls" | sed -E 's/^node [0-9]+ +[0-9-]+ [0-9:]+-[0-9:]+  //; s/ \(new user\)$//')
[ -n "$new_users" ] || fail "no new user in $calls calls"
while IFS= read -r name; do
  [ -n "$name" ] || continue
  "$tov" user "$name" "$bbs" >/dev/null 2>&1 || fail "tov user \"$name\": exit status $?"
  answers=$("$tov" answers "$name" "$bbs" 2>&1) || fail "tov answers \"$name\": $answers"
  grep -q "^\*\* $name  *answered [0-9]" <<<"$answers" || fail "tov answers \"$name\" shows \"$(head -n 1 <<<"$answers")\""
done <<<"$new_users"
# Errors now and then, in the entries tov counts.
entries=0
for node in 1 2; do
  before=$(grep -c '^Version' "$work/before/BBS/NODE$node/ERRORS.LOG" 2>/dev/null)
  now=$(grep -c '^Version : Tarnwick 2.10, node '$node$'\r$' "$bbs/NODE$node/ERRORS.LOG" 2>/dev/null)
  entries=$((entries + now - ${before:-0}))
  [ -e "$bbs/NODE$node/ERRORS.LOG" ] || continue
  "$tov" errors --node $node --summary "$bbs" >/dev/null || fail "tov errors --node $node: exit status $?"
done
[ "$entries" -gt 0 ] || fail "no ERRORS.LOG entry in $calls calls"

# The same seed plays the same callers, and the system directory will do as DIR.
"$demo" "$work/again"
"$demo" --simulate --rate 600000 --count $calls --seed 11 "$work/again/BBS" >"$work/again.out" 2>&1 ||
  fail "--simulate on the system directory: exit status $?"
[ "$(sed -E 's/ [0-9-]+ [0-9:]+-[0-9:]+ / /' "$work/calls")" = "$(grep '^node' "$work/again.out" | sed -E 's/ [0-9-]+ [0-9:]+-[0-9:]+ / /')" ] ||
  fail "the same seed played other calls"

# (Each of the demos below is written afresh: TOV.CFG names its own folders.)
# A stop signal ends the calls in progress as when their callers hang up: each
# its log-off line and its record, every line and record whole, status 0, and
# tov then finds nobody on. With seed 16 the second call comes at about 0.6 of
# the mean interval of 8 seconds and the first lasts till about 1.3 of it, so
# both nodes are on for some seconds; the stop comes as soon as both are.
signals=(INT TERM HUP)
declare -A pids
for signal in "${signals[@]}"; do
  stopped=$work/stopped-$signal
  "$demo" "$stopped"
  # A job a script starts in the background has SIGINT ignored; the sysop's
  # Ctrl-C comes to a program that has not.
  env --default-signal=INT "$demo" --simulate --rate 7.5 --seed 16 "$stopped" >"$stopped.out" 2>&1 &
  pids[$signal]=$!
done
for signal in "${signals[@]}"; do
  stopped=$work/stopped-$signal pid=${pids[$signal]}
  for ((i = 0; i < 400; ++i)); do
    "$tov" nodes --format csv "$stopped/BBS" | cut -d, -f1,2 | tail -n +2 | tr '\n' ' ' >"$stopped.on"
    [ "$(cat "$stopped.on")" = "1,on 2,on " ] && break
    sleep 0.05
  done
  kill -s "$signal" "$pid"
  for ((i = 0; i < 500; ++i)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.01; done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    fail "SIG$signal: still playing five seconds later"
  fi
  wait "$pid"
  got=$?
  [ "$got" -eq 0 ] || fail "SIG$signal: exit status $got, not 0: $(cat "$stopped.out")"
  [ "$(cat "$stopped.on")" = "1,on 2,on " ] || fail "SIG$signal: before the stop tov nodes said $(cat "$stopped.on"), not both on"
  [ "$(grep -c '^node [12] ' "$stopped.out")" -eq 2 ] || fail "SIG$signal: told $(grep -c '^node' "$stopped.out") ended calls, not 2"
  for node in 1 2; do
    log=$stopped/BBS/NODE$node/SYSTEM.LOG
    [ "$(grep -vc $'\r$' "$log")" -eq 0 ] || fail "SIG$signal: node $node: SYSTEM.LOG ends in half a line"
    name=$(grep ' online at ' "$log" | tail -n 1 | sed -E 's/^.{17}(.*) online at .*/\1/')
    tail -n 1 "$log" | grep -qE "^[0-9]{2}-[A-Z][a-z]{2}-[0-9]{2} [0-9:]{5}  $name offline"$'\r$' ||
      fail "SIG$signal: node $node: the log ends \"$(tail -n 1 "$log")\", not $name's log-off"
    before=$(stat -c %s "$work/before/BBS/NODE$node/SLCALLER.BBS")
    [ "$(stat -c %s "$stopped/BBS/NODE$node/SLCALLER.BBS")" -eq $((before + 86)) ] ||
      fail "SIG$signal: node $node: SLCALLER.BBS of $(stat -c %s "$stopped/BBS/NODE$node/SLCALLER.BBS") bytes, not one record more than $before"
    cmp -s -n "$before" "$work/before/BBS/NODE$node/SLCALLER.BBS" "$stopped/BBS/NODE$node/SLCALLER.BBS" ||
      fail "SIG$signal: node $node: the records before the call were changed"
    first=$("$tov" callers --node $node --format csv "$stopped/BBS" | sed -n 2p | cut -d, -f4)
    [ "$first" = "$name" ] || fail "SIG$signal: node $node: the list begins with \"$first\", not $name"
  done
  on=$("$tov" nodes --format csv "$stopped/BBS" | cut -d, -f1,2 | tail -n +2 | tr '\n' ' ')
  [ "$on" = "1,off 2,off " ] || fail "SIG$signal: after the stop tov nodes says $on, not both off"
done

# A stop while another program holds the lock on the caller file: the record
# waits for the lock and is written once it is free; a second stop gives the
# record up and ends at once. The holder is a BBS that locks its records
# (POSIX, as tov's delete takes it); it lets go when it is ended.
for how in free second; do
  stopped=$work/locked-$how
  "$demo" "$stopped"
  callers=$stopped/BBS/NODE1/SLCALLER.BBS
  python3 -c 'import fcntl, sys, time
f = open(sys.argv[1], "r+b")
fcntl.lockf(f, fcntl.LOCK_EX)
open(sys.argv[1] + ".held", "w").close()
time.sleep(60)' "$callers" &
  holder=$!
  for ((i = 0; i < 500; ++i)); do [ -e "$callers.held" ] && break; sleep 0.01; done
  "$demo" --simulate --rate 0.001 "$stopped" >"$stopped.out" 2>&1 &
  pid=$!
  for ((i = 0; i < 500; ++i)); do tail -n 1 "$stopped/BBS/NODE1/SYSTEM.LOG" | grep -q ' online at ' && break; sleep 0.01; done
  name=$(tail -n 1 "$stopped/BBS/NODE1/SYSTEM.LOG" | sed -E 's/^.{17}(.*) online at .*/\1/')
  kill -s TERM $pid
  # The log-off line comes first, then the record waits.
  for ((i = 0; i < 500; ++i)); do tail -n 1 "$stopped/BBS/NODE1/SYSTEM.LOG" | grep -q " $name offline" && break; sleep 0.01; done
  tail -n 1 "$stopped/BBS/NODE1/SYSTEM.LOG" | grep -q " $name offline"$'\r$' || fail "locked, $how: no log-off line for $name"
  kill -0 $pid 2>/dev/null || fail "locked, $how: ended without waiting for the lock"
  cmp -s "$work/before/BBS/NODE1/SLCALLER.BBS" "$callers" || fail "locked, $how: the record was written under another program's lock"
  if [ $how = free ]; then kill $holder; else kill -s TERM $pid; fi
  for ((i = 0; i < 500; ++i)); do kill -0 $pid 2>/dev/null || break; sleep 0.01; done
  if kill -0 $pid 2>/dev/null; then
    kill -KILL $pid
    fail "locked, $how: still playing five seconds later"
  fi
  wait $pid
  got=$?
  [ "$got" -eq 0 ] || fail "locked, $how: exit status $got, not 0: $(cat "$stopped.out")"
  kill $holder 2>/dev/null
  wait $holder 2>/dev/null
  records=$(($(stat -c %s "$callers") / 86 - $(stat -c %s "$work/before/BBS/NODE1/SLCALLER.BBS") / 86))
  want=$([ $how = free ] && echo 1 || echo 0)
  [ "$records" -eq "$want" ] || fail "locked, $how: $records records more, not $want"
done

# Only a demo gets invented callers, and only in its own directories: a BBS
# whose CONFIG.BBS is not the demo's, a TOV.CFG naming a node that is not there,
# a copied demo (its TOV.CFG names the original's nodes) and a node directory
# that is a link to one outside are refused before any write, in either demo.
"$demo" "$work/real"
printf 'another board' >"$work/real/BBS/NODE2/CONFIG.BBS"
"$demo" "$work/gone"
rm -r "$work/gone/BBS/NODE2"
"$demo" "$work/original"
cp -r "$work/original" "$work/copied"
"$demo" "$work/linked"
rm -r "$work/linked/BBS/NODE2"
ln -s "$work/original/BBS/NODE2" "$work/linked/BBS/NODE2"
original=$(realpath "$work/original/BBS")
for case in "real|CONFIG.BBS is not the demo board's" "gone|node 2 of .*TOV.CFG .* is no directory" \
  "copied|node 1 of $(realpath "$work/copied/BBS")/TOV.CFG is $original/NODE1/, outside $(realpath "$work/copied/BBS")/: " \
  "linked|node 2 of $(realpath "$work/linked/BBS")/TOV.CFG is $original/NODE2/, outside $(realpath "$work/linked/BBS")/: "; do
  folder=$work/${case%%|*}
  "$demo" --simulate --count 3 --rate 600000 "$folder" >/dev/null 2>"$work/err"
  got=$?
  [ "$got" -eq 1 ] || fail "--simulate on $folder: exit status $got, not 1"
  grep -qE "^tov-demo-bbs: .*${case#*|}" "$work/err" || fail "--simulate on $folder says \"$(cat "$work/err")\""
  for demo_dir in "$folder" "$work/original"; do
    for file in BBS/NODE1/SYSTEM.LOG BBS/NODE2/SYSTEM.LOG BBS/NODE1/SLCALLER.BBS BBS/NODE2/SLCALLER.BBS \
      BBS/NODE1/ERRORS.LOG BBS/NEWUSER.ASW BBS/USERS.BBS; do
      [ ! -e "$demo_dir/$file" ] || cmp -s "$work/before/$file" "$demo_dir/$file" ||
        fail "--simulate on $folder wrote to $demo_dir/$file"
    done
  done
done
# The directories written are told as the calls begin.
canonical=$(realpath "$bbs")
grep -qxF "Playing about 600000 calls a minute on the 2 nodes of $canonical/ (writing in $canonical/, $canonical/NODE1/ and $canonical/NODE2/); Ctrl-C ends." <(head -n 1 "$work/played") ||
  fail "--simulate begins \"$(head -n 1 "$work/played")\""

[ "$failures" -eq 0 ] || exit 1
echo "tov-demo-bbs: all checks passed"
