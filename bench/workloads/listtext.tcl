proc main {} {
    set l {}
    for {set i 0} {$i < 50000} {incr i 2} {
        lappend l $i "w[expr {$i + 1}]"
    }
    for {set r 0} {$r < 4} {incr r} {
        set t "($l)"
        set l [lrange [string range $t 1 end-1] 0 end]
    }
    set n 0
    set chars 0
    foreach e $l {
        incr n
        incr chars [string length $e]
    }
    puts "$n $chars"
}
main
