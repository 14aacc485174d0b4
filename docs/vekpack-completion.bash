# bash completion for vekpack: the commands, each command's options, the
# module names after --sfx, and file names everywhere else.

_vekpack() {
  local cur prev command word i
  COMPREPLY=()
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}

  # The command is the first word after "vekpack".
  command=
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    case $word in
      a | x | t | l | c | help) command=$word; break ;;
    esac
  done

  if [ -z "$command" ]; then
    COMPREPLY=($(compgen -W 'a x t l c --help --version' -- "$cur"))
    return
  fi

  # Values of the options that take one.
  case $prev in
    -z | --lang)
      COMPREPLY=($(compgen -f -- "$cur"))
      return ;;
    -C)
      COMPREPLY=($(compgen -d -- "$cur"))
      return ;;
    --sfx)
      # A module name or a module program's path.
      COMPREPLY=($(compgen -W 'linux win32 win64' -- "$cur") $(compgen -f -- "$cur"))
      return ;;
    --method)
      COMPREPLY=($(compgen -W 'lz ppmd auto' -- "$cur"))
      return ;;
    --format-version)
      COMPREPLY=($(compgen -W '29 36' -- "$cur"))
      return ;;
    -v | -T | --threads | --ppmd-order | --ppmd-mem | --acl-from | --stream)
      return ;;
  esac
  case $cur in
    --sfx=*)
      COMPREPLY=($(compgen -W 'linux win32 win64' -- "${cur#--sfx=}") $(compgen -f -- "${cur#--sfx=}"))
      return ;;
  esac

  if [[ $cur == -* ]]; then
    local options
    case $command in
      a) options='-m0 -m1 -m2 -m3 -m4 -m5 -s -T --threads --method --ppmd-order --ppmd-mem --no-filters
                  --no-follow --comment-utf16 -C -z --sfx --windows --lang -v --old-volume-names
                  -p -hp --acl-from --stream --format-version -x --reproducible --ctime --atime
                  --help' ;;
      x) options='-p -hp -y -n -i -x --ctime --atime --help' ;;
      t) options='-p -hp -i -x --help' ;;
      l) options='-p -hp -i -x --json --filters --help' ;;
      c) options='-p -hp --help' ;;
      *) options='--help' ;;
    esac
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -F _vekpack vekpack
