# The size factor: the number in scale.txt when there is one, else 1.
set scale 1
if {[file exists scale.txt]} { set f [open scale.txt]; set scale [string trim [read $f]]; close $f }

proc main {} {
    set text [string repeat "lorem ipsum dolor sit amet, consectetur adipiscing elit\n" [expr {18725 * $::scale}]]
    set pieces [split $text " "]
    set joined [join $pieces "_"]
    puts "[string length $text] [llength $pieces] [string length $joined]"
}
main
