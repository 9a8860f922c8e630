proc main {} {
    set l {}
    set x 12345
    for {set i 0} {$i < 100000} {incr i} {
        set x [expr {($x * 1103515245 + 12345) % 2147483648}]
        lappend l $x
    }
    set s [lsort -integer $l]
    set t 0
    set i 0
    foreach v $s {
        incr t [expr {$v * ($i % 10)}]
        incr i
    }
    puts "[lindex $s 0] [lindex $s 99999] $t"
}
main
