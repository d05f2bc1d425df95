# bash completion for kestort, dosrun and kltool. The host options and machine profiles are
# read from the tool's own --help, so the completion knows what the installed tool knows.

_kesto_host() {
  local cur=${COMP_WORDS[COMP_CWORD]} tool=$1 files=$2
  local i
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --) break ;;
      --*) ;;
      *) COMPREPLY=($(compgen -f -- "$cur")); return ;;  # past the file: the program's words
    esac
  done
  case $cur in
    --machine=*)
      local profiles
      profiles=$("$tool" --help 2>/dev/null | sed -n '/^Machine profiles:/,/^$/s/^  \([a-z0-9_-]*\) .*/\1/p')
      COMPREPLY=($(compgen -P --machine= -W "$profiles" -- "${cur#--machine=}")) ;;
    --time=*) COMPREPLY=($(compgen -P --time= -W "virtual real" -- "${cur#--time=}")) ;;
    --aspect=*) COMPREPLY=($(compgen -P --aspect= -W "native 4:3" -- "${cur#--aspect=}")) ;;
    --keys=*) COMPREPLY=($(compgen -P --keys= -W "help" -- "${cur#--keys=}")) ;;
    --*=*)
      local option=${cur%%=*}
      COMPREPLY=($(compgen -P "$option=" -f -- "${cur#*=}")) ;;
    -*)
      local options
      options=$("$tool" --help 2>/dev/null | sed -n 's/^  \(--[a-z-]*=\{0,1\}\).*/\1/p')
      COMPREPLY=($(compgen -W "$options" -- "$cur"))
      [[ ${COMPREPLY[0]} == *= ]] && compopt -o nospace ;;
    *)
      COMPREPLY=($(compgen -f -X "!*.@($files)" -- "$cur") $(compgen -d -- "$cur"))
      compopt -o filenames ;;
  esac
}

_kestort() { _kesto_host "${COMP_WORDS[0]}" "kl|KL|exe|EXE"; }
_dosrun() { _kesto_host "${COMP_WORDS[0]}" "com|COM|exe|EXE"; }

_kltool() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  if ((COMP_CWORD == 1)); then
    COMPREPLY=($(compgen -W "create list extract scramble bind tofont topic topng toflc --help --version" -- "$cur"))
    return
  fi
  case $cur in
    --*) COMPREPLY=($(compgen -W "--seed= --block= --name= --ignore-args" -- "$cur"))
         compopt -o nospace ;;
    *) COMPREPLY=($(compgen -f -- "$cur")); compopt -o filenames ;;
  esac
}

shopt -s extglob
complete -F _kestort kestort
complete -F _dosrun dosrun
complete -F _kltool kltool
