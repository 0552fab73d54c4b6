#!/usr/bin/env bash
# The bash completion, driven as bash drives it: COMP_WORDS and COMP_CWORD set,
# the completion function called in a fresh bash -c, COMPREPLY compared. Then,
# once tov has reports, each report's options as its own --help lists them.
#   completion_test.sh COMPLETION [TOV]
set -uo pipefail
completion=$(realpath "$1") tov=${2:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/tov-completion-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# Three BBS directories: TOV.CFG with three CR LF lines; a lower-case tov.cfg of
# two lines, the second without an end, with bytes after the end-of-text mark;
# one without TOV.CFG. And a DOS drive that holds the first.
mkdir -p "$work/bbs3" "$work/lower" "$work/single" "$work/drive-c/TARN" "$work/cwd" "$work/dirs/callers-page" "$work/dirs/other"
printf 'C:\\NODE1\r\nC:\\NODE2\r\nC:\\NODE3\r\n' >"$work/bbs3/TOV.CFG"
printf '/srv/n1\n/srv/n2\x1a/srv/n3\r\n/srv/n4\r\n' >"$work/lower/tov.cfg"
printf 'A\rB\r\n\r\nD\nE' >"$work/drive-c/TARN/TOV.CFG"  # five lines, lone CR and LF too
printf 'one\r\ntwo\r\n' >"$work/cwd/TOV.CFG"

# complete_words DIRECTORY ENVIRONMENT CWORD WORD...: the candidates, sorted,
# space-separated.
complete_words() {
  local directory=$1 environment=$2 cword=$3
  shift 3
  (
    cd "$directory" || exit 1
    # shellcheck disable=SC2086,SC2016  # a list of assignments; expanded by the inner bash
    env -u TARN -u TOV_DRIVE_C -u TOV_DRIVE_D $environment HOME="$work" bash -c '
      source "$1" || exit 1
      shift
      cword=$1
      shift
      COMP_WORDS=("$@")
      COMP_CWORD=$cword
      COMP_LINE="${COMP_WORDS[*]}"
      COMP_POINT=${#COMP_LINE}
      _tov tov
      printf "%s\n" "${COMPREPLY[@]}"' completion "$completion" "$cword" "$@"
  ) | sed '/^$/d' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'
}

# Each case: directory | environment | the words as bash puts them in
# COMP_WORDS (as typed, quotes and backslashes kept, split at spaces and at bash's
# word breaks "=" and ":"), the one being completed marked with a leading @ ("@"
# alone: an empty word; no mark: the last) | wanted candidates, sorted.
cases=(
  "$work/single|-|tov @|answers callers errors events history nodes serve stats update-list user visit watch"
  "$work/dirs|-|tov @|answers callers callers-page errors events history nodes other serve stats update-list user visit watch"
  "$work/dirs|-|tov c|callers callers-page"
  "$work|-|tov -|-- --help --version -h"
  "$work|-|tov --v|--version"
  "$work|-|tov --version @|"
  "$work/dirs|-|tov -- @|callers-page other"
  "$work|-|tov callers -|--all-nodes --author --cp437 --format --group --help --node --title"
  "$work|-|tov callers --all-nodes -|--author --cp437 --format --group --help --title"
  "$work|-|tov callers --node 2 -|--author --cp437 --format --group --help --title"
  "$work|-|tov callers --format csv --|--all-nodes --author --cp437 --group --help --node --title"
  "$work|-|tov callers --node = 2 --|--author --cp437 --format --group --help --title"
  "$work|-|tov user -|--cp437 --format --help --show-password"
  "$work|-|tov visit -|--caller --cp437 --format --help --node --row"
  "$work|-|tov visit --row 3 -|--cp437 --format --help --node"
  "$work|-|tov visit --caller X --|--cp437 --format --help --node"
  "$work|-|tov answers -|--cp437 --format --help --layout"
  "$work|-|tov errors -|--cp437 --format --help --node --summary"
  "$work|-|tov update-list -|--cp437 --format --help"
  "$work|-|tov callers --format @|ansi csv json text"
  "$work|-|tov watch -|--all-nodes --exec --help --node --on --queue --timeout"
  "$work|-|tov watch --on new|new_user"
  "$work|-|tov watch --exec @|"
  "$work/dirs|-|tov serve --listen @|"
  "$work/dirs|-|tov serve --max-connections @|"
  "$work/dirs|-|tov serve --max-live 5 @|callers-page other"
  "$work/cwd|-|tov serve --token-file @T|TOV.CFG"
  "$work/dirs|-|tov serve --token-file @|callers-page other"
  "$work|-|tov callers --title @|"
  "$work|-|tov errors --format j|json"
  "$work|-|tov errors --format=c|--format=csv"
  "$work|-|tov errors --format = @|csv json text"
  "$work|-|tov errors --format = t|text"
  "$work|-|tov answers NAME --layout @|1 2"
  "$work|-|tov callers --node @ $work/bbs3|1 2 3"
  "$work|-|tov callers $work/bbs3 --node @|1 2 3"
  "$work|-|tov visit --row 2 --node @ $work/lower|1 2"
  "$work|-|tov errors --node @1 $work/single|"
  "$work|-|tov errors --node @ $work/nowhere|"
  "$work|TARN=$work/bbs3|tov callers --node @ $work/lower|1 2"
  "$work|TARN=$work/bbs3|tov callers --node @|1 2 3"
  "$work/cwd|-|tov errors --node @|1 2"
  "$work/cwd|TARN=$work/bbs3|tov errors --node @|1 2 3"
  "$work|-|tov callers --node @ ~/bbs3|1 2 3"
  "$work|-|tov callers --node @ '$work/bbs3'|1 2 3"
  "$work|-|tov callers --node @ \"$work/bb\"s3|1 2 3"
  "$work|-|tov callers --node @ $work/bb\\s3|1 2 3"
  "$work|-|tov callers --node @ '~/bbs3'|"
  "$work|TOV_DRIVE_C=$work/drive-c|tov callers --node @ C : \\\\TARN|1 2 3 4 5"
  "$work|TOV_DRIVE_C=$work/drive-c|tov callers C : \\\\TARN --node @|1 2 3 4 5"
  "$work|TOV_DRIVE_C=$work/drive-c|tov callers --node @ 'C:\\TARN'|1 2 3 4 5"
  "$work|TOV_DRIVE_C=$work/drive-c|tov callers --node @ \"C:\\\\TARN\"|1 2 3 4 5"
  "$work|TOV_DRIVE_C=$work/drive-c/|tov callers --node @ c : /TARN|1 2 3 4 5"
  "$work|TOV_DRIVE_C=$work/drive-c TARN=C:\\TARN|tov errors --node @|1 2 3 4 5"
  "$work|TOV_DRIVE_D=$work/drive-c|tov callers --node @ C : \\\\TARN|"
  "$work|-|tov callers @--node= $work/bbs3|--node=1 --node=2 --node=3"
  "$work|-|tov callers --node = @2 $work/bbs3|2"
  "$work|-|tov callers --node = @ $work/bbs3|1 2 3"
  "$work|-|tov callers --node @ --format json $work/bbs3|1 2 3"
  "$work/dirs|-|tov callers @|callers-page other"
  "$work/dirs|-|tov errors --node 1 o|other"
  "$work/dirs|-|tov user @|"
  "$work/dirs|-|tov user Mara @|callers-page other"
  "$work/dirs|-|tov answers --layout 2 NAME o|other"
  "$work/dirs|-|tov answers --layout 2 o|"
  "$work/dirs|-|tov visit --caller Mara o|other"
  "$work|-|tov visit --row @|"
  "$work|-|tov visit --caller @|"
)

for case in "${cases[@]}"; do
  IFS='|' read -r directory environment line wanted <<<"$case"
  [ "$environment" = "-" ] && environment=""
  read -r -a words <<<"$line"
  cword=$((${#words[@]} - 1))
  for i in "${!words[@]}"; do
    if [[ ${words[i]} == @* ]]; then
      cword=$i
      words[i]=${words[i]#@}
    fi
  done
  got=$(complete_words "$directory" "$environment" "$cword" "${words[@]}")
  [ "$got" = "$wanted" ] || fail "[$line] ($environment) in ${directory#"$work"}: gave \"$got\", wanted \"$wanted\""
done

# Loading the file is all bash-completion's loader does: it must register itself.
registered=$(bash -c 'source "$1" && complete -p tov' completion "$completion" 2>&1)
[ "$registered" = "complete -F _tov tov" ] || fail "loading the file registers \"$registered\""

# The table above against tov itself: for each report tov has (its --help is
# not tov's own), the completion offers exactly the options it lists.
if [ -n "$tov" ]; then
  usage=$("$tov" --help)
  for report in callers user visit answers errors update-list; do
    report_usage=$("$tov" "$report" --help 2>&1)
    [ "$report_usage" = "$usage" ] && continue
    listed=$(grep -oE -- '--[a-z][a-z0-9-]*' <<<"$report_usage" | LC_ALL=C sort -u | tr '\n' ' ' | sed 's/ $//')
    offered=$(complete_words "$work" "" 2 tov "$report" -)
    [ "$listed" = "$offered" ] ||
      fail "tov $report: --help lists \"$listed\", the completion offers \"$offered\""
  done
fi

[ "$failures" -eq 0 ] || exit 1
echo "completion: ${#cases[@]} cases passed"
