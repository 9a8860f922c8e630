# The size factor: the number in scale.txt when there is one, else 1.
proc scale {} {
    if {![file exists scale.txt]} { return 1 }
    set f [open scale.txt]
    set k [string trim [read $f]]
    close $f
    return $k
}

proc main {} {
    set s 0
    set n [expr {1000000 * [scale]}]
    for {set i 0} {$i < $n} {incr i} {
        incr s $i
    }
    puts $s
}
main
