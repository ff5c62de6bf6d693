# fish completion for qbc: the commands and their options.
set -l qbc_commands build list cat extract verify append contents keywords search form2bin bin2form help
complete -c qbc -f
complete -c qbc -n "not __fish_seen_subcommand_from $qbc_commands" -s h -l help -d 'Show the help'
complete -c qbc -n "not __fish_seen_subcommand_from $qbc_commands" -s V -l version -d 'Show the version'
complete -c qbc -n "not __fish_seen_subcommand_from $qbc_commands" -a build -d 'Compile a folder of HTML pages into a book'
complete -c qbc -n "not __fish_seen_subcommand_from $qbc_commands" -a list -d 'Every entry of a book'
complete -c qbc -n "not __fish_seen_subcommand_from $qbc_commands" -a cat -d 'One entry to standard output'
complete -c qbc -n "not __fish_seen_subcommand_from $qbc_commands" -a extract -d 'Every entry as a file below a folder'
complete -c qbc -n "not __fish_seen_subcommand_from $qbc_commands" -a verify -d 'Check the whole book'
complete -c qbc -n "not __fish_seen_subcommand_from $qbc_commands" -a append -d 'An executable with the book behind it'
complete -c qbc -n "not __fish_seen_subcommand_from $qbc_commands" -a contents -d 'The contents tree'
complete -c qbc -n "not __fish_seen_subcommand_from $qbc_commands" -a keywords -d 'The keyword list'
complete -c qbc -n "not __fish_seen_subcommand_from $qbc_commands" -a search -d 'The search results for a text'
complete -c qbc -n "not __fish_seen_subcommand_from $qbc_commands" -a form2bin -d 'Compile a window template text form'
complete -c qbc -n "not __fish_seen_subcommand_from $qbc_commands" -a bin2form -d 'A binary window template as text'
complete -c qbc -n "__fish_seen_subcommand_from $qbc_commands" -F
complete -c qbc -n "__fish_seen_subcommand_from $qbc_commands" -l help -d 'Usage of the command'
complete -c qbc -n "__fish_seen_subcommand_from $qbc_commands" -s q -l quiet -d 'Only results and errors'
complete -c qbc -n "__fish_seen_subcommand_from list verify contents keywords search" -l json -d 'One JSON object per line'
complete -c qbc -n "__fish_seen_subcommand_from build append form2bin bin2form" -s o -r -d 'File to write'
complete -c qbc -n "__fish_seen_subcommand_from form2bin bin2form" -l charset -x -d 'Code page number'
