# The size factor: the number in scale.txt when there is one, else 1.
set scale 1
if {[file exists scale.txt]} { set f [open scale.txt]; set scale [string trim [read $f]]; close $f }

# 200 more names at the top level, as in the ORVA program.
for {set i 0} {$i < 200} {incr i} { set g$i $i }

proc fib {n} {
    if {$n < 2} { return $n }
    return [expr {[fib [expr {$n - 1}]] + [fib [expr {$n - 2}]]}]
}
proc main {} {
    set t 0
    for {set r $::scale} {$r > 0} {incr r -1} {
        incr t [fib 24]
    }
    puts $t
}
main
