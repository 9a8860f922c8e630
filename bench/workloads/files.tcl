proc main {} {
    set same 0
    set total 0
    for {set i 0} {$i < 1000} {incr i} {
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
