set words {
    the of and to in is was that for on with as by at from his which an be this are were had
    have not but they one it or their been has its more who would when there also other into
    after two first time new some these than only over years most many such during made
    through where before while about between
}

# The size factor: the number in scale.txt when there is one, else 1.
set scale 1
if {[file exists scale.txt]} { set f [open scale.txt]; set scale [string trim [read $f]]; close $f }

# 1000 lines of 12 words drawn by the linear congruential sequence, repeated.
proc make_text {k} {
    global words
    set x 12345
    set block ""
    for {set i 0} {$i < 1000} {incr i} {
        set line {}
        for {set j 0} {$j < 12} {incr j} {
            set x [expr {($x * 1103515245 + 12345) % 2147483648}]
            lappend line [lindex $words [expr {($x >> 16) % 64}]]
        }
        append block [join $line " "] "\n"
    }
    return [string repeat $block [expr {64 * $k}]]
}

proc main {} {
    set text [make_text $::scale]
    set back [zlib inflate [zlib deflate $text]]
    puts "[string length $back] [expr {$back eq $text}]"
}
main
