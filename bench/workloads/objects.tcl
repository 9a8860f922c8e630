# The size factor: the number in scale.txt when there is one, else 1.
set scale 1
if {[file exists scale.txt]} { set f [open scale.txt]; set scale [string trim [read $f]]; close $f }

oo::class create Acc {
    variable n
    constructor {} { set n 0 }
    method add {k} { incr n $k }
    method n {} { return $n }
}
proc main {} {
    set total 0
    set n [expr {100000 * $::scale}]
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
