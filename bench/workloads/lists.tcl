proc main {} {
    set l {}
    for {set i 0} {$i < 200000} {incr i} {
        lappend l $i
    }
    set t 0
    foreach e $l {
        incr t $e
    }
    puts "[llength $l] $t"
}
main
