proc main {} {
    set text [string repeat "lorem ipsum dolor sit amet, consectetur adipiscing elit\n" 18725]
    set once [string map {ipsum IPSUM!} $text]
    set twice [string map {t tt} $once]
    puts "[string length $text] [string length $once] [string length $twice]"
}
main
