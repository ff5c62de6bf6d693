# fish completion for qbv: its options, books, and a start command.
complete -c qbv -s h -l help -d 'Show the usage'
complete -c qbv -s V -l version -d 'Show the version'
complete -c qbv -l engine -x -a 'web text' -d 'Page engine'
complete -c qbv -k -a '(__fish_complete_suffix .qbf)' -d 'Book'
complete -c qbv -n 'test (count (commandline -opc)) -eq 2' -x -a 'd: k: GOBACK GONEXT GODEFAULT INCFONT DECFONT PRINT GODOWN GOUP ABOUT' -d 'Start command'
