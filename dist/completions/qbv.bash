# bash completion for qbv: its options, then a book, then a start command.
_qbv() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '-h --help -V --version --engine=web --engine=text' -- "$cur")
    elif ((COMP_CWORD == 1)); then
        mapfile -t COMPREPLY < <(compgen -f -X '!*.qbf' -- "$cur"; compgen -d -- "$cur")
    elif ((COMP_CWORD == 2)); then
        mapfile -t COMPREPLY < <(compgen -W 'd: k: GOBACK GONEXT GODEFAULT INCFONT DECFONT PRINT GODOWN GOUP ABOUT' -- "$cur")
    fi
}
complete -o filenames -F _qbv qbv
