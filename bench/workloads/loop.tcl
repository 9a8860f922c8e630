# The size factor: the number in scale.txt when there is one, else 1.
set scale 1
if {[file exists scale.txt]} { set f [open scale.txt]; set scale [string trim [read $f]]; close $f }

proc main {} {
    set s 0
    set n [expr {1000000 * $::scale}]
    for {set i 0} {$i < $n} {incr i} {
        incr s $i
    }
    puts $s
}
main
