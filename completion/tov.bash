# bash completion for tov: its options, the report names and their options, the
# node numbers of the BBS's TOV.CFG after --node and the three formats after
# --format. Needs nothing from the bash-completion package.

# The options each report takes (every report takes the last three).
_tov_report_options() {
  local common="--format --cp437 --help"
  local bulletin="--title --author --group"  # the reports that write ANSI bulletins
  case $1 in
    callers) echo "--node --all-nodes $bulletin $common" ;;
    user) echo "--show-password $common" ;;
    visit) echo "--node --row --caller $common" ;;
    answers) echo "--layout $common" ;;
    errors) echo "--node --summary $common" ;;
    update-list) echo "$common" ;;
    nodes) echo "$bulletin $common" ;;
    history) echo "--node --all-nodes $bulletin $common" ;;
    stats) echo "--node --all-nodes --by --since --until $bulletin $common" ;;
    events) echo "--node --all-nodes --since --kind --follow $common" ;;
    watch) echo "--node --all-nodes --on --exec --timeout --queue --help" ;;
    serve) echo "--listen --token-file --max-connections --max-live --help" ;;
    *) return 1 ;;
  esac
}

# How many parameters come before DIR: user and answers take a NAME first.
_tov_names_before_dir() {
  case $1 in
    user | answers | history) echo 1 ;;
    *) echo 0 ;;
  esac
}

_tov_takes_value() {
  case $1 in
    --node | --row | --caller | --format | --layout | --by | --since | --until | --kind | --title | --author | --group | --on | --exec | --timeout | --queue | --listen | --token-file | --max-connections | --max-live) return 0 ;;
    *) return 1 ;;
  esac
}

# A word of the command line as the shell will hand it to tov: COMP_WORDS holds
# it as typed, so quotes and backslashes are taken out here, and a leading ~ is
# the home directory as the shell expands it. Nothing in it is ever run.
_tov_shell_word() {
  local raw=$1 out="" c quote="" i
  # shellcheck disable=SC2088  # the word as typed: a literal tilde
  case $raw in
    "~") raw=$HOME ;;
    "~/"*) raw=$HOME/${raw#"~/"} ;;
  esac
  for ((i = 0; i < ${#raw}; i++)); do
    c=${raw:i:1}
    if [ "$quote" = "'" ]; then
      if [ "$c" = "'" ]; then quote=""; else out+=$c; fi
    elif [ "$quote" = '"' ]; then
      if [ "$c" = '"' ]; then
        quote=""
      elif [ "$c" = "\\" ] && [[ ${raw:i+1:1} == [\\\"\$\`] ]]; then
        i=$((i + 1))
        out+=${raw:i:1}
      else
        out+=$c
      fi
    elif [ "$c" = "'" ] || [ "$c" = '"' ]; then
      quote=$c
    elif [ "$c" = "\\" ]; then
      i=$((i + 1))
      out+=${raw:i:1}
    else
      out+=$c
    fi
  done
  printf '%s' "$out"
}

# A directory as tov reads it: DOS backslashes become slashes and a drive letter
# X: stands for $TOV_DRIVE_X.
_tov_native_path() {
  local path=${1//\\//}
  if [[ $path =~ ^([A-Za-z]):(.*)$ ]]; then
    local drive=${BASH_REMATCH[1]^^} rest=${BASH_REMATCH[2]}
    local variable=TOV_DRIVE_$drive
    local root=${!variable-}
    if [ -n "$root" ]; then
      root=${root%/}
      [[ $rest == /* ]] || rest=/$rest
      path=$root$rest
    fi
  fi
  printf '%s' "$path"
}

# TOV.CFG in DIR, found without regard to letter case when the exact name is not there.
_tov_config_file() {
  local directory=${1:-.} entry
  if [ -f "$directory/TOV.CFG" ]; then
    printf '%s' "$directory/TOV.CFG"
    return 0
  fi
  for entry in "$directory"/*; do
    local name=${entry##*/}
    if [ "${name^^}" = TOV.CFG ] && [ -f "$entry" ]; then
      printf '%s' "$entry"
      return 0
    fi
  done
  return 1
}

# The number of nodes in a TOV.CFG: its lines as tov reads them, up to the DOS
# end-of-text byte; CR LF, a lone CR and a lone LF each end a line, and a last
# line without an end counts too.
_tov_node_count() {
  local text
  # Every byte but the line ends and end-of-text as x, so no NUL reaches bash;
  # the dot keeps the trailing line ends from the command substitution.
  text=$(LC_ALL=C head -c 65536 -- "$1" 2>/dev/null | LC_ALL=C tr -c '\r\n\032' x; echo .)
  text=${text%.}
  text=${text%%$'\032'*}
  text=${text//$'\r\n'/$'\n'}
  text=${text//$'\r'/$'\n'}
  local ends=${text//x/}
  local count=${#ends}
  [ -n "$text" ] && [ "${text: -1}" != $'\n' ] && count=$((count + 1))
  echo "$count"
}

# The system directory of the report being completed, as the report finds it:
# the DIR parameter, else TARN, else the current directory.
_tov_system_directory() {
  local report=$1
  shift
  local skip
  skip=$(_tov_names_before_dir "$report")
  local directory="" word expecting_value=0 options_ended=0
  for word in "$@"; do
    if [ "$expecting_value" -eq 1 ]; then
      expecting_value=0
      continue
    fi
    if [ "$options_ended" -eq 0 ]; then
      case $word in
        --) options_ended=1; continue ;;
        --*=*) continue ;;
        -?*)
          _tov_takes_value "$word" && expecting_value=1
          continue
          ;;
      esac
    fi
    if [ "$skip" -gt 0 ]; then
      skip=$((skip - 1))
    elif [ -z "$directory" ]; then
      directory=$(_tov_shell_word "$word")
    fi
  done
  [ -z "$directory" ] && directory=${TARN-}
  _tov_native_path "${directory:-.}"
}

_tov_directories() {
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -d -- "$1")
}

# Completes the value of OPTION, the words of the report after its name given.
_tov_option_value() {
  local option=$1 current=$2 prefix=$3 report=$4
  shift 4
  local values=""
  case $option in
    --format)
      values="text csv json"
      [ "$report" = events ] && values+=" jsonl"
      case $report in callers | nodes | stats | history) values+=" ansi" ;; esac
      ;;
    --layout) values="1 2" ;;
    --by) values="day hour node" ;;
    --kind | --on) values="logon logoff message_entered message_deleted download upload private_upload sysop_paged other error new_user" ;;
    --node)
      local config count
      if config=$(_tov_config_file "$(_tov_system_directory "$report" "$@")"); then
        count=$(_tov_node_count "$config")
        [ "$count" -gt 0 ] && values=$(seq 1 "$count")
      fi
      ;;
    --token-file)
      # Any file: the token is read from it.
      local file
      COMPREPLY=()
      while IFS= read -r file; do COMPREPLY+=("$prefix$file"); done < <(compgen -f -- "$current")
      return 0
      ;;
  esac
  local value
  COMPREPLY=()
  for value in $values; do
    [[ $value == "$current"* ]] && COMPREPLY+=("$prefix$value")
  done
}

_tov() {
  local cword=$COMP_CWORD
  local current=${COMP_WORDS[cword]}
  local previous=""
  [ "$cword" -gt 0 ] && previous=${COMP_WORDS[cword - 1]}
  local -a words=("${COMP_WORDS[@]}")
  COMPREPLY=()

  # --format=csv: bash splits at "=" (COMP_WORDBREAKS) or leaves it in the word.
  local prefix=""
  if [ "$current" = "=" ]; then
    current=""
  elif [ "$previous" = "=" ] && [ "$cword" -gt 1 ]; then
    previous=${COMP_WORDS[cword - 2]}
  elif [[ $current == --*=* ]]; then
    previous=${current%%=*}
    prefix=$previous=
    current=${current#*=}
  fi

  if [ "$cword" -eq 1 ]; then
    if [[ $current == -* ]]; then
      mapfile -t COMPREPLY < <(compgen -W "-h --help --version --" -- "$current")
    else
      mapfile -t COMPREPLY < <(compgen -W "callers user visit answers errors update-list nodes history stats events watch serve" -- "$current")
      local -a directories
      mapfile -t directories < <(compgen -d -- "$current")
      if [ ${#directories[@]} -gt 0 ]; then
        compopt -o filenames 2>/dev/null
        COMPREPLY+=("${directories[@]}")
      fi
    fi
    return 0
  fi

  local report=${words[1]}
  local options
  if ! options=$(_tov_report_options "$report"); then
    # The screens: one directory, after "--" when it begins with "-".
    case $report in
      -h | --help | --version) return 0 ;;
    esac
    [ "$report" = "--" ] && [ "$cword" -eq 2 ] && _tov_directories "$current"
    return 0
  fi

  # The report's words, without the "=" bash split off and with a DOS drive's
  # "C", ":", "\BBS" (bash splits at the colon too) put together again; the one
  # under the cursor is given[cursor].
  local -a given=()
  local i cursor=-1
  for ((i = 2; i < ${#words[@]}; i++)); do
    [ "$i" -eq "$cword" ] && cursor=${#given[@]}
    local word=${words[i]}
    [ "$word" = "=" ] && continue
    if [ "$word" = ":" ] && [ ${#given[@]} -gt 0 ] && [[ ${given[-1]} =~ ^[A-Za-z]$ ]]; then
      given[-1]+=":"
      if ((i + 1 < ${#words[@]} && i + 1 != cword)) && [[ ${words[i + 1]} != -* ]]; then
        i=$((i + 1))
        given[-1]+=${words[i]}
      fi
      continue
    fi
    given+=("$word")
  done

  if _tov_takes_value "$previous"; then
    _tov_option_value "$previous" "$current" "$prefix" "$report" "${given[@]}"
    return 0
  fi

  if [[ $current == -* ]]; then
    # Each option once, and not beside the one it excludes.
    local option word offered=()
    for option in $options; do
      local used=0
      for i in "${!given[@]}"; do
        [ "$i" -eq "$cursor" ] && continue
        word=${given[i]%%=*}
        case "$option:$word" in
          "$option:$option" | --node:--all-nodes | --all-nodes:--node | --row:--caller | --caller:--row)
            used=1
            ;;
        esac
      done
      [ "$used" -eq 0 ] && offered+=("$option")
    done
    mapfile -t COMPREPLY < <(compgen -W "${offered[*]}" -- "$current")
    return 0
  fi

  # A parameter: NAME first for user and answers (not completed), then DIR.
  local before=0 expecting_value=0 word
  for word in "${words[@]:2:$((cword - 2))}"; do
    if [ "$word" = "=" ]; then
      continue
    elif [ "$expecting_value" -eq 1 ]; then
      expecting_value=0
    elif [[ $word == -?* ]]; then
      [[ $word != *=* ]] && _tov_takes_value "$word" && expecting_value=1
    else
      before=$((before + 1))
    fi
  done
  [ "$before" -ge "$(_tov_names_before_dir "$report")" ] && _tov_directories "$current"
  return 0
}

complete -F _tov tov
