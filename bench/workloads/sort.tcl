# The size factor: the number in scale.txt when there is one, else 1.
set scale 1
if {[file exists scale.txt]} { set f [open scale.txt]; set scale [string trim [read $f]]; close $f }

proc main {} {
    set l {}
    set x 12345
    set n [expr {100000 * $::scale}]
    for {set i 0} {$i < $n} {incr i} {
        set x [expr {($x * 1103515245 + 12345) % 2147483648}]
        lappend l $x
    }
    set s [lsort -integer $l]
    set t 0
    set i 0
    foreach v $s {
        set t [expr {($t + $v * ($i % 10)) % 1000000007}]
        incr i
    }
    puts "[lindex $s 0] [lindex $s end] $t"
}
main
