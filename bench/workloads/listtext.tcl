# The size factor: the number in scale.txt when there is one, else 1.
set scale 1
if {[file exists scale.txt]} { set f [open scale.txt]; set scale [string trim [read $f]]; close $f }

proc main {} {
    set l {}
    set count [expr {50000 * $::scale}]
    for {set i 0} {$i < $count} {incr i 2} {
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
