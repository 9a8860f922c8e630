oo::class create Acc {
    variable n
    constructor {} { set n 0 }
    method add {k} { incr n $k }
    method n {} { return $n }
}
proc main {} {
    set total 0
    for {set i 0} {$i < 100000} {incr i} {
        set c [Acc new]
        $c add $i
        $c add 1
        incr total [$c n]
        $c destroy
    }
    puts $total
}
main
