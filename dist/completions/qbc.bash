# bash completion for qbc: the command, then its options and files.
_qbc() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local commands='build list cat extract verify append contents keywords search form2bin bin2form help'
    if ((COMP_CWORD == 1)); then
        mapfile -t COMPREPLY < <(compgen -W "$commands -h --help -V --version" -- "$cur")
        return
    fi
    case $prev in
        --charset) return ;;
    esac
    if [[ $cur == -* ]]; then
        local options='--help --quiet'
        case ${COMP_WORDS[1]} in
            list | verify | contents | keywords | search) options+=' --json' ;;
        esac
        case ${COMP_WORDS[1]} in
            build | append) options+=' -o' ;;
            form2bin | bin2form) options+=' -o --charset' ;;
        esac
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        return
    fi
    case ${COMP_WORDS[1]} in
        build | extract) [[ $prev == -o ]] && mapfile -t COMPREPLY < <(compgen -f -- "$cur") ||
            mapfile -t COMPREPLY < <(compgen -d -- "$cur") ;;
        *) mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
    esac
}
complete -o filenames -F _qbc qbc
