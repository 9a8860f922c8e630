# The size factor: the number in scale.txt when there is one, else 1.
set scale 1
if {[file exists scale.txt]} { set f [open scale.txt]; set scale [string trim [read $f]]; close $f }

proc main {} {
    set s ""
    set n [expr {100000 * $::scale}]
    for {set i 0} {$i < $n} {incr i} {
        append s $i
    }
    puts [string length $s]
}
main
