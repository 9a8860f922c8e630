proc main {} {
    set text [string repeat "lorem ipsum dolor sit amet, consectetur adipiscing elit\n" 18725]
    set pieces [split $text " "]
    set joined [join $pieces "_"]
    puts "[string length $text] [llength $pieces] [string length $joined]"
}
main
