#!/usr/bin/env bash
# The data core ends no process: its library calls neither RuntimeError, nor any
# platform file operation that has a Try form beside it (those forms end the
# program on failure; the core uses the Try forms and hands failures back), nor
# exit or abort.
#   no_exit_test.sh LIBRARY [WITNESS]
# WITNESS, a library that does call an ending operation, must be caught, or the
# check proves nothing.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
header=$root/src/platform/files.hpp

# The ending forms: every call the header declares whose Try form it declares too.
mapfile -t declared < <(grep -vE '^[[:space:]]*//' "$header" |
                        sed -nE 's/^[^(]*[[:space:]*&]([A-Z][A-Za-z]+)\(.*/\1/p' | sort -u)
ending=(RuntimeError)
for call in "${declared[@]}"; do
  [[ $call == Try* ]] && continue
  if printf '%s\n' "${declared[@]}" | grep -qx "Try$call"; then ending+=("$call"); fi
done
if ((${#ending[@]} < 8)); then
  echo "no_exit: found only ${#ending[@]} ending calls in platform/files.hpp: ${ending[*]}" >&2
  exit 1
fi
# ... and the C library's own ways out.
pattern="platform::($(IFS='|'; echo "${ending[*]}"))\(|[[:space:]](exit|_exit|_Exit|quick_exit|abort)(@|$)"

# Prints the ending calls a library makes; fails when it calls nothing of the
# platform at all (an empty or stripped library proves nothing).
ending_calls() {
  local symbols
  symbols=$(nm -C --undefined-only "$1" 2>/dev/null) || return 2
  if ! grep -q 'platform::' <<<"$symbols"; then
    echo "no_exit: $1 calls nothing of the platform to look at" >&2
    return 2
  fi
  grep -E "$pattern" <<<"$symbols" | sort -u
}

found=$(ending_calls "$1")
case $? in
  0) echo "no_exit: ${1##*/} calls operations that end the program:" >&2
     echo "$found" | sed 's/^ *U */  /' >&2
     exit 1 ;;
  2) exit 1 ;;
esac
if (($# > 1)); then
  if ! ending_calls "$2" >/dev/null; then
    echo "no_exit: the check found no ending call in $2, which makes some" >&2
    exit 1
  fi
fi
echo "no_exit: ${1##*/} calls none of ${ending[*]}, exit or abort"
