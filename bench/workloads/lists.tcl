# The size factor: the number in scale.txt when there is one, else 1.
set scale 1
if {[file exists scale.txt]} { set f [open scale.txt]; set scale [string trim [read $f]]; close $f }

proc main {} {
    set l {}
    set n [expr {200000 * $::scale}]
    for {set i 0} {$i < $n} {incr i} {
        lappend l $i
    }
    set t 0
    foreach e $l {
        incr t $e
    }
    puts "[llength $l] $t"
}
main
