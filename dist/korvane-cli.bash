# bash completion for korvane-cli
_korvane_cli() {
  local cur prev cmd
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  cmd=${COMP_WORDS[1]}
  COMPREPLY=()

  if [ "$COMP_CWORD" -eq 1 ]; then
    COMPREPLY=($(compgen -W "info list export objects --help --version" -- "$cur"))
    return
  fi
  # Values of options.
  case $prev in
    --only)
      # A comma list: complete the word after the last comma.
      local done=${cur%"${cur##*,}"}
      COMPREPLY=($(compgen -P "$done" -W "rooms objects costumes scripts sounds fonts digis" -- "${cur##*,}"))
      compopt -o nospace 2>/dev/null
      return ;;
    --format)
      COMPREPLY=($(compgen -W "png pcx" -- "$cur"))
      return ;;
    --png-level)
      COMPREPLY=($(compgen -W "0 1 2 3 4 5 6 7 8 9" -- "$cur"))
      return ;;
    -j)
      COMPREPLY=($(compgen -W "$(nproc 2>/dev/null || echo 1)" -- "$cur"))
      return ;;
    --palette-room)
      # A room number: nothing to offer.
      return ;;
    --lang)
      COMPREPLY=($(compgen -W "common french german spanish italian japanese hebrew" -- "$cur"))
      return ;;
  esac
  if [[ $cur == -* ]]; then
    case $cmd in
      info|list) COMPREPLY=($(compgen -W "--json --help" -- "$cur")) ;;
      export) COMPREPLY=($(compgen -W "--raw --only --mask --boxes --c64 --format --png-level -j --palette-room --help" -- "$cur")) ;;
      objects) COMPREPLY=($(compgen -W "--lang --json --help" -- "$cur")) ;;
    esac
    return
  fi
  # PATH (a game directory or a file in it) and OUTDIR: files and directories;
  # the ROOM of objects: no completion.
  if [ "$cmd" = objects ] && [ "$COMP_CWORD" -eq 3 ]; then
    return
  fi
  COMPREPLY=($(compgen -f -- "$cur"))
  compopt -o filenames 2>/dev/null
}
complete -F _korvane_cli korvane-cli
