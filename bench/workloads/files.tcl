# The size factor: the number in scale.txt when there is one, else 1.
proc scale {} {
    if {![file exists scale.txt]} { return 1 }
    set f [open scale.txt]
    set k [string trim [read $f]]
    close $f
    return $k
}

proc main {} {
    set same 0
    set total 0
    set n [expr {1000 * [scale]}]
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
