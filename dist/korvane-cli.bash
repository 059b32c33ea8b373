# bash completion for korvane-cli

# The options that take a value.
_korvane_cli_takes_value() {
  case $1 in
    --only | --format | --png-level | -j | --lang | --palette-room | --fps) return 0 ;;
  esac
  return 1
}

# COMPREPLY from compgen's lines, each one whole (names may hold blanks).
_korvane_cli_reply() {
  mapfile -t COMPREPLY < <(compgen "$@")
}

_korvane_cli() {
  local cur prev opt="" pre="" cmd="" nwords=0 dashes=0 i word
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()

  # The command and how many of its words come before this one: options and
  # their values are passed over ("--only rooms", "--only=rooms", which bash
  # may split into "--only" "=" "rooms"), and "--" ends the options.
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if ((!dashes)) && [[ $word == -?* ]]; then
      if [[ $word == -- ]]; then
        dashes=1
      elif [[ ${COMP_WORDS[i + 1]} == = ]]; then
        ((i += 2))
      elif [[ $word != *=* ]] && _korvane_cli_takes_value "$word"; then
        ((i++))
      fi
    elif [[ -z $cmd ]]; then
      cmd=$word
    else
      ((nwords++))
    fi
  done

  # The value of an option.
  if ((!dashes)); then
    if [[ $cur == --*=* ]]; then
      opt=${cur%%=*}
      pre=${opt}=
      cur=${cur#*=}
    elif [[ $cur == = ]]; then
      opt=$prev
      cur=""
    elif [[ $prev == = ]] && ((COMP_CWORD >= 2)); then
      opt=${COMP_WORDS[COMP_CWORD - 2]}
    elif _korvane_cli_takes_value "$prev"; then
      opt=$prev
    fi
  fi
  case $opt in
    --only)
      # A comma list: complete the word after the last comma.
      local done=${cur%"${cur##*,}"}
      _korvane_cli_reply -P "$pre$done" -W "rooms objects costumes animations scripts sounds fonts digis" -- "${cur##*,}"
      compopt -o nospace 2>/dev/null
      return ;;
    --format)
      # Pictures for export, texts for text.
      if [[ $cmd == text ]]; then
        _korvane_cli_reply -P "$pre" -W "tsv json po" -- "$cur"
      else
        _korvane_cli_reply -P "$pre" -W "png pcx gif" -- "$cur"
      fi
      return ;;
    --png-level)
      _korvane_cli_reply -P "$pre" -W "0 1 2 3 4 5 6 7 8 9" -- "$cur"
      return ;;
    -j)
      _korvane_cli_reply -W "$(nproc 2>/dev/null || echo 1)" -- "$cur"
      return ;;
    --palette-room)
      # A room number: nothing to offer.
      return ;;
    --fps)
      _korvane_cli_reply -P "$pre" -W "10" -- "$cur"
      return ;;
    --lang)
      _korvane_cli_reply -P "$pre" -W "common french german spanish italian japanese hebrew" -- "$cur"
      return ;;
  esac

  if ((!dashes)) && [[ $cur == -* ]]; then
    case $cmd in
      info | list) _korvane_cli_reply -W "--json --help" -- "$cur" ;;
      export) _korvane_cli_reply -W "--raw --only --mask --boxes --c64 --format --png-level -j --palette-room --sheet --fps --help" -- "$cur" ;;
      objects) _korvane_cli_reply -W "--lang --json --help" -- "$cur" ;;
      scripts) _korvane_cli_reply -W "--json --help" -- "$cur" ;;
      script) _korvane_cli_reply -W "--help" -- "$cur" ;;
      text) _korvane_cli_reply -W "--format --lang --help" -- "$cur" ;;
      atlas) _korvane_cli_reply -W "-j --help" -- "$cur" ;;
      *) _korvane_cli_reply -W "--help --version" -- "$cur" ;;
    esac
    return
  fi
  if [[ -z $cmd ]] || { [[ $cmd == help ]] && ((nwords == 0)); }; then
    _korvane_cli_reply -W "info list export objects scripts script text atlas help" -- "$cur"
    return
  fi
  # PATH (a game directory or a file in it) and OUTDIR: files and
  # directories; the ROOM of objects, the ID of script and anything after
  # help: nothing.
  if [[ $cmd == help ]] || { [[ $cmd == objects || $cmd == script ]] && ((nwords >= 1)); }; then
    return
  fi
  _korvane_cli_reply -f -- "$cur"
  compopt -o filenames 2>/dev/null
}
complete -F _korvane_cli korvane-cli
