# bash completion for mxdimport, mxdinfo, mxdgen and mxdcat.
# Installed once under each program's name, so that bash-completion loads
# it on the first <Tab> after any of them; it defines all four.

# Without bash-completion's helpers there is nothing to complete with.
declare -F _init_completion >/dev/null || return 0

# The word being completed as the shell will read it, in REPLY: backslashes
# and quotes undone by hand rather than by eval, which would run what the
# word holds.
_mxd_dequote() {
  local in=$1 out="" quote="" c i
  for ((i = 0; i < ${#in}; i++)); do
    c=${in:i:1}
    if [[ $quote == "'" ]]; then
      [[ $c == "'" ]] && quote="" || out+=$c
    elif [[ $quote == '"' ]]; then
      if [[ $c == '"' ]]; then
        quote=""
      elif [[ $c == '\' && ${in:i+1:1} == [\"\\\$\`] ]]; then
        out+=${in:i+1:1}
        ((i++))
      else
        out+=$c
      fi
    elif [[ $c == "'" || $c == '"' ]]; then
      quote=$c
    elif [[ $c == '\' ]]; then
      out+=${in:i+1:1}
      ((i++))
    else
      out+=$c
    fi
  done
  REPLY=$out
}

# Paths under the word being completed: folders always, files only when
# their whole path matches PATTERN. compgen is given the word unquoted,
# since handing it the quoted form loses every folder whose name holds a
# letter outside ASCII.
_mxd_paths() {
  local pattern=$1 IFS=$'\n' path
  _tilde "$cur" || return
  _mxd_dequote "$cur"
  # compgen itself tells folders, as it reads ~ and $VAR as the shell does.
  local -a folders files
  local -A is_folder=()
  folders=($(compgen -d -- "$REPLY"))
  files=($(compgen -f -X "!$pattern" -- "$REPLY"))
  for path in "${folders[@]}"; do
    is_folder[$path]=1
  done
  COMPREPLY+=("${folders[@]}")
  for path in "${files[@]}"; do
    [[ ${is_folder[$path]-} ]] || COMPREPLY+=("$path")
  done
  # Readline then quotes what it inserts and marks folders with a slash.
  ((${#COMPREPLY[@]})) && compopt -o filenames 2>/dev/null
  return 0
}

# Drawings: *.mxd in any case, and folders to go into.
_mxd_drawings() {
  _mxd_paths '*.[mM][xX][dD]'
}

# One choice from a list, or with `comma` a comma-separated list of them,
# completing the item after the last comma.
_mxd_choose() {
  local choices=$1 comma=$2 done_part=""
  local item=$cur
  if [[ -n $comma && $cur == *,* ]]; then
    done_part=${cur%,*},
    item=${cur##*,}
  fi
  COMPREPLY=($(compgen -P "$done_part" -W "$choices" -- "$item"))
}

# Everything before the word being completed; 0 when it holds a bare `--`,
# after which only operands follow.
_mxd_after_operands_mark() {
  local i
  for ((i = 1; i < cword; i++)); do
    [[ ${words[i]} == -- ]] && return 0
  done
  return 1
}

# Each program's --opt=VALUE is split by _init_completion -s, so that the
# value after '=' completes as after a space.

_mxdimport() {
  local cur prev words cword split
  _init_completion -s || return

  if ! _mxd_after_operands_mark; then
    case $prev in
      --plugin) _mxd_paths '*.so'; return ;;
      --format) _mxd_choose "json svg dxf pdf png html" comma; return ;;
      -o) _mxd_paths '*.@(json|svg|dxf|pdf|png|html)'; [[ $cur == "" || $cur == - ]] && COMPREPLY+=(-); return ;;
      -d) _filedir -d; return ;;
      --report) _mxd_paths '*.@(json|jsonl|csv)'; [[ $cur == "" || $cur == - ]] && COMPREPLY+=(-); return ;;
      --report-format) _mxd_choose "json jsonl csv" ""; return ;;
      # A name inside OUTDIR, not a path to complete.
      --one-pdf) return ;;
      --files-from) _mxd_paths '*'; [[ $cur == "" || $cur == - ]] && COMPREPLY+=(-); return ;;
      # Lists, tried in order; fit stands alone.
      --paper | --scale)
        local choices="A4 A3 A2 A1 A0 letter"
        [[ $prev == --scale ]] && choices="1:1 1:2 1:5 1:10 1:20 1:50 1:100"
        [[ $cur == *,* ]] || choices="fit $choices"
        _mxd_choose "$choices" comma
        return
        ;;
      --dxf-version) _mxd_choose "12 2000" ""; return ;;
      --dxf-profile) _mxd_choose "drawing cam" ""; return ;;
      --holes) _mxd_choose "both points circles" ""; return ;;
      --layer-map) _mxd_paths '*.csv'; return ;;
      # Numbers, layer lists and titles: nothing to offer.
      -j | --jobs | --timeout | --max-memory | --layers | --margin | --size | --threads | --thumbnail | --title | \
        --join-tolerance) return ;;
      # Patterns are the user's own.
      --exclude | --include) return ;;
      -h | --help | --version) return ;;
    esac
    $split && return
    if [[ $cur == -* ]]; then
      COMPREPLY=($(compgen -W "--plugin --format -o -d -j --jobs -n --dry-run --update --delete --timeout --max-memory
        --report --report-format --one-pdf --exclude --include --follow-links --files-from -0 --from0 --strict -q --quiet -v --verbose
        --layers --all-layers --paper --portrait --landscape --scale --title-block --title --scale-label
        --margin --mono --size --transparent --dxf-version --dxf-profile --join-tolerance --circles-as-circles
        --holes --annotations --layer-map --contours --threads --thumbnail -h --help --version" -- "$cur"))
      return
    fi
  fi
  _mxd_drawings
}

_mxdinfo() {
  local cur prev words cword split
  _init_completion -s || return

  if ! _mxd_after_operands_mark; then
    case $prev in
      --max-memory | -h | --help | --version) return ;;
    esac
    $split && return
    if [[ $cur == -* ]]; then
      COMPREPLY=($(compgen -W "--records --json --max-memory -h --help --version" -- "$cur"))
      return
    fi
  fi
  _mxd_drawings
}

# mxdgen sample OUT.mxd
# mxdgen synthetic N OUT.mxd [--seed S]
# with the options anywhere before a bare --.
_mxdgen() {
  local cur prev words cword split
  _init_completion -s || return

  if ! _mxd_after_operands_mark; then
    case $prev in
      --seed | -h | --help | --version) return ;;
    esac
    $split && return
    if [[ $cur == -* ]]; then
      COMPREPLY=($(compgen -W "--seed -h --help --version" -- "$cur"))
      return
    fi
  fi
  # The operands before the word being completed: the command, then its own.
  local i ended="" operands=()
  for ((i = 1; i < cword; i++)); do
    if [[ -n $ended ]]; then
      operands+=("${words[i]}")
    elif [[ ${words[i]} == -- ]]; then
      ended=1
    elif [[ ${words[i]} == --seed ]]; then
      ((i++))
    elif [[ ${words[i]} != -* || ${words[i]} == - ]]; then
      operands+=("${words[i]}")
    fi
  done
  case ${#operands[@]}:${operands[0]-} in
    0:*) COMPREPLY=($(compgen -W "sample synthetic" -- "$cur")) ;;
    1:sample | 2:synthetic) _mxd_drawings ;;
  esac
}

# mxdcat COMMAND DB ...: the command, then the catalogue, then folders
# (update), OUTDIR (html) or words (find); each command's own options.
_mxdcat() {
  local cur prev words cword split
  _init_completion -s || return

  case $prev in
    -j | --jobs | --timeout | --max-memory | --hole | --size | --larger-than | --layer | --changed-since) return ;;
    --exclude | --include) return ;;
  esac
  $split && return
  local i command="" operands=0
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      -j | --jobs | --timeout | --max-memory | --hole | --size | --larger-than | --layer | --changed-since | --exclude | --include)
        ((i++)) ;;
      -*) ;;
      *)
        [[ -z $command ]] && command=${words[i]}
        ((operands++)) ;;
    esac
  done
  if [[ $cur == -* ]]; then
    local options="-h --help --version"
    case $command in
      update) options+=" -j --jobs --timeout --max-memory --exclude --include --follow-links -q --quiet -v --verbose" ;;
      find) options+=" --hole --size --larger-than --layer --broken --changed-since --duplicates --json -0 --null" ;;
    esac
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  case $operands:$command in
    0:) COMPREPLY=($(compgen -W "update find html check" -- "$cur")) ;;
    1:*) _filedir ;;
    *:update | 2:html) _filedir -d ;;
  esac
}

complete -F _mxdimport mxdimport
complete -F _mxdinfo mxdinfo
complete -F _mxdgen mxdgen
complete -F _mxdcat mxdcat
