# The size factor: the number in scale.txt when there is one, else 1.
proc scale {} {
    if {![file exists scale.txt]} { return 1 }
    set f [open scale.txt]
    set k [string trim [read $f]]
    close $f
    return $k
}

oo::class create Acc {
    variable n
    constructor {} { set n 0 }
    method add {k} { incr n $k }
    method n {} { return $n }
}
proc main {} {
    set total 0
    set n [expr {100000 * [scale]}]
    for {set i 0} {$i < $n} {incr i} {
        set c [Acc new]
        $c add $i
        $c add 1
        incr total [$c n]
        $c destroy
    }
    puts $total
}
main
