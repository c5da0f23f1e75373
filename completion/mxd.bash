# bash completion for mxdimport, mxdinfo and mxdgen.
# Installed once under each program's name, so that bash-completion loads
# it on the first <Tab> after any of them; it defines all three.

# Without bash-completion's helpers there is nothing to complete with.
declare -F _init_completion >/dev/null || return 0

# Drawings: *.mxd in any case, and folders to go into.
_mxd_drawings() {
  _filedir '[mM][xX][dD]'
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

_mxdimport() {
  local cur prev words cword
  _init_completion || return

  if ! _mxd_after_operands_mark; then
    case $prev in
      --plugin) _filedir so; return ;;
      --format) _mxd_choose "json svg dxf pdf png html" comma; return ;;
      -o) _filedir '@(json|svg|dxf|pdf|png|html)'; [[ $cur == "" || $cur == - ]] && COMPREPLY+=(-); return ;;
      -d) _filedir -d; return ;;
      --report) _filedir json; return ;;
      --paper) _mxd_choose "fit A4 A3 A2 A1 A0 letter" ""; return ;;
      --scale) _mxd_choose "fit 1:1 1:2 1:5 1:10 1:20 1:50 1:100" ""; return ;;
      --dxf-version) _mxd_choose "12 2000" ""; return ;;
      # Numbers and layer lists: nothing to offer.
      -j | --timeout | --max-memory | --layers | --margin | --size | --threads | --thumbnail) return ;;
      -h | --help) return ;;
    esac
    if [[ $cur == -* ]]; then
      COMPREPLY=($(compgen -W "--plugin --format -o -d -j --update --timeout --max-memory --report
        --strict --quiet --layers --all-layers --paper --portrait --landscape --scale --margin --mono
        --size --transparent --dxf-version --threads --thumbnail --help" -- "$cur"))
      return
    fi
  fi
  _mxd_drawings
}

_mxdinfo() {
  local cur prev words cword
  _init_completion || return

  if ! _mxd_after_operands_mark; then
    case $prev in
      --max-memory | -h | --help) return ;;
    esac
    if [[ $cur == -* ]]; then
      COMPREPLY=($(compgen -W "--records --json --max-memory --help" -- "$cur"))
      return
    fi
  fi
  _mxd_drawings
}

# mxdgen sample OUT.mxd
# mxdgen synthetic N OUT.mxd [--seed S]
_mxdgen() {
  local cur prev words cword
  _init_completion || return

  if ((cword == 1)); then
    COMPREPLY=($(compgen -W "sample synthetic" -- "$cur"))
    return
  fi
  [[ $prev == --seed ]] && return
  # The operand being completed, counted after the command word.
  local i operand=0
  for ((i = 2; i < cword; i++)); do
    if [[ ${words[i]} == --seed ]]; then
      ((i++))
    else
      ((operand++))
    fi
  done
  case ${words[1]} in
    sample)
      ((operand == 0)) && _mxd_drawings
      ;;
    synthetic)
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--seed" -- "$cur"))
      elif ((operand == 1)); then
        _mxd_drawings
      fi
      ;;
  esac
}

complete -F _mxdimport mxdimport
complete -F _mxdinfo mxdinfo
complete -F _mxdgen mxdgen
