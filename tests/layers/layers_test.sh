#!/usr/bin/env bash
# The layers of src/: a folder includes only itself and the folders it is allowed
# to use, and only platform/ includes curses or a POSIX header. Prints every
# include that breaks the order and fails on the first.
#   layers_test.sh [SRC]      checks SRC (default: the tree's src/)
#   layers_test.sh --self     also proves on a scratch copy that a wrong include fails
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

# Which folders each folder may include, besides itself. The order is
# platform <- bbs <- screen <- callers, users, viewers, editor <- overview <- shell, and the
# reports beside the screens on the core alone (the web server on the reports);
# among the screens only the uses below are declared.
declare -A allowed=(
  [platform]=""
  [bbs]="platform"
  [screen]="platform bbs"
  [callers]="platform bbs screen"
  [users]="platform bbs screen callers"
  [editor]="platform bbs screen"
  [viewers]="platform bbs screen editor"
  [overview]="platform bbs screen editor viewers"
  [shell]="platform bbs screen callers users viewers editor overview"
  [reports]="platform bbs"
  [serve]="platform bbs reports"
  [.]="platform shell reports serve"
)
# What the console backends provide: the platform's common pieces (platform/common)
# link without a backend, so they include none of it and reach the console only
# through the calls a backend installs (platform/console_hooks.hpp).
backend_headers='platform/(console|headless|child|printer|memory|clock)\.hpp|platform/(terminal|headless)/.*'
system_headers='ncurses|curses|ncursesw/[a-z]+|term|unistd|fcntl|termios|poll|signal|dirent|pwd|grp|dlfcn|pty|spawn|sys/[a-z_]+'

check() {
  local src=$1 bad=0 file folder included rel
  while IFS= read -r -d '' file; do
    rel=${file#"$src"/}
    folder=${rel%%/*}
    [[ $rel == */* ]] || folder=.
    if [[ -z ${allowed[$folder]+set} ]]; then
      echo "layers: $rel is in folder $folder, which has no place in the layer order" >&2
      bad=1
      continue
    fi
    while IFS= read -r included; do
      local target=${included%%/*}
      if [[ $rel == platform/common/* && $included =~ ^($backend_headers)$ ]]; then
        echo "layers: $rel includes \"$included\": the common pieces link without a console backend" >&2
        bad=1
      fi
      [[ $target == "$folder" ]] && continue
      if [[ " ${allowed[$folder]} " != *" $target "* ]]; then
        echo "layers: $rel includes \"$included\": $folder may use only ${allowed[$folder]:-itself}" >&2
        bad=1
      fi
    done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' "$file")
    if [[ $folder != platform ]] &&
       grep -qE "^[[:space:]]*#[[:space:]]*include[[:space:]]*<($system_headers)(\.h)?>" "$file"; then
      echo "layers: $rel includes a curses or POSIX header: only platform/ may" >&2
      bad=1
    fi
  done < <(find "$src" -type f \( -name '*.cpp' -o -name '*.hpp' \) -print0)
  return $bad
}

# The core's own tests stay without a screen: only the core, the platform's files,
# the fixture writer and the fault library.
check_core_tests() {
  local bad=0 file included
  for file in "$root"/tests/bbs/*.cpp; do
    [[ -e $file ]] || continue
    while IFS= read -r included; do
      case $included in
        bbs/* | platform/files.hpp | fixture/* | faults/fault_inject.hpp) ;;
        *) echo "layers: tests/bbs/${file##*/} includes \"$included\": the core's tests use no screen" >&2
           bad=1 ;;
      esac
    done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' "$file")
  done
  return $bad
}

if [[ ${1-} == --self ]]; then
  check "$root/src" || exit 1
  check_core_tests || exit 1
  # A copy with one wrong include must fail, or the check proves nothing.
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/tov-layers.XXXXXX")
  trap 'rm -rf "$scratch"' EXIT
  for wrong in 'bbs/x.hpp:#include "screen/toolkit.hpp"' 'callers/x.cpp:#include "shell/node.hpp"' \
               'users/x.cpp:#include "viewers/viewers.hpp"' 'screen/x.cpp:#include <unistd.h>' \
               'platform/common/x.cpp:#include "platform/console.hpp"'; do
    rm -rf "$scratch/src" && cp -r "$root/src" "$scratch/src"
    echo "${wrong#*:}" >"$scratch/src/${wrong%%:*}"
    if check "$scratch/src" 2>/dev/null; then
      echo "layers: the check let ${wrong%%:*} with ${wrong#*:} pass" >&2
      exit 1
    fi
  done
  echo "layers: src/ keeps the order; a wrong include is caught"
  exit 0
fi
check "${1:-$root/src}" && echo "layers: src/ keeps the order"
