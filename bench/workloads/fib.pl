use strict;
use warnings;

# The size factor: the number in scale.txt when there is one, else 1.
sub scale {
    open(my $f, "<", "scale.txt") or return 1;
    my $k = <$f>;
    close $f;
    return int($k);
}

sub fib {
    my ($n) = @_;
    return $n if $n < 2;
    return fib($n - 1) + fib($n - 2);
}
sub main {
    my $t = 0;
    $t += fib(24) for 1 .. scale();
    print "$t\n";
}
main();
