#!/usr/bin/env bash
# A program that links no console: none of the calls platform/console.hpp
# declares, no screen memory, no headless controls and no curses among its
# symbols, while the platform's common pieces are there.
#   no_console_test.sh PROGRAM [WITH_CONSOLE]
# WITH_CONSOLE, a program that does link a console, must be caught, or the check
# proves nothing.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

mapfile -t calls < <(grep -vE '^[[:space:]]*//' "$root/src/platform/console.hpp" |
                     sed -nE 's/.*[[:space:]*&]([A-Z][A-Za-z]+)\(.*/\1/p' | sort -u)
if ((${#calls[@]} < 5)); then
  echo "no_console: found only ${#calls[@]} calls in platform/console.hpp" >&2
  exit 1
fi
console="platform::($(IFS='|'; echo "${calls[*]}"))\(|platform::ScreenMemory|platform::test::|[[:space:]](newterm|initscr|endwin)(@|$)"

# Prints the console symbols of a program; fails when it has none of the common
# pieces either (a stripped or empty program proves nothing).
console_symbols() {
  local symbols
  symbols=$(nm -C "$1") || return 2
  if ! grep -q 'platform::' <<<"$symbols"; then
    echo "no_console: $1 has no platform symbols to look at" >&2
    return 2
  fi
  grep -E "$console" <<<"$symbols"
}

found=$(console_symbols "$1")
case $? in
  0) echo "no_console: $1 links the console:" >&2
     echo "$found" | head -20 >&2
     exit 1 ;;
  2) exit 1 ;;
esac
if (($# > 1)); then
  if ! console_symbols "$2" >/dev/null; then
    echo "no_console: the check found no console in $2, which has one" >&2
    exit 1
  fi
fi
echo "no_console: ${1##*/} links no console (${#calls[@]} calls looked for)"
