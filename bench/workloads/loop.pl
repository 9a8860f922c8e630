use strict;
use warnings;

# The size factor: the number in scale.txt when there is one, else 1.
sub scale {
    open(my $f, "<", "scale.txt") or return 1;
    my $k = <$f>;
    close $f;
    return int($k);
}

sub main {
    my $s = 0;
    my $n = 1000000 * scale();
    for (my $i = 0; $i < $n; $i++) {
        $s += $i;
    }
    print "$s\n";
}
main();
