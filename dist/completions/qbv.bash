# bash completion for qbv: its options, then a book, then a start command. Options may come
# anywhere before them; bash splits "--engine=web" at its "=" into three words.
_qbv() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]:-}
    if [[ $prev == = && ${COMP_WORDS[COMP_CWORD - 2]:-} == --engine ]] || [[ $cur == --engine=* ]]; then
        mapfile -t COMPREPLY < <(compgen -W 'web text' -- "${cur#--engine=}")
        return
    fi
    if [[ $cur == = && $prev == --engine ]]; then
        COMPREPLY=(web text)
        return
    fi
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '-h --help -V --version --engine=web --engine=text' -- "$cur")
        return
    fi
    # The words before this one that are neither an option nor part of one.
    local i shown=0
    for ((i = 1; i < COMP_CWORD; i++)); do
        [[ ${COMP_WORDS[i]} == -* || ${COMP_WORDS[i]} == = || ${COMP_WORDS[i - 1]} == = ]] && continue
        shown=$((shown + 1))
    done
    if ((shown == 0)); then
        mapfile -t COMPREPLY < <(compgen -f -X '!*.qbf' -- "$cur"; compgen -d -- "$cur")
    elif ((shown == 1)); then
        mapfile -t COMPREPLY < <(compgen -W 'd: k: GOBACK GONEXT GODEFAULT INCFONT DECFONT PRINT GODOWN GOUP ABOUT' -- "$cur")
    fi
}
complete -o filenames -F _qbv qbv
