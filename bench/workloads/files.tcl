# The size factor: the number in scale.txt when there is one, else 1.
set scale 1
if {[file exists scale.txt]} { set f [open scale.txt]; set scale [string trim [read $f]]; close $f }

proc main {} {
    set same 0
    set total 0
    set n [expr {1000 * $::scale}]
    for {set i 0} {$i < $n} {incr i} {
        set p "f$i.txt"
        set body "[string repeat "data $i\n" 20]end"
        set f [open $p w]
        puts -nonewline $f $body
        close $f
        set f [open $p r]
        set back [read $f]
        close $f
        if {$back eq $body} { incr same }
        incr total [string length $back]
    }
    puts "$same $total"
}
main
