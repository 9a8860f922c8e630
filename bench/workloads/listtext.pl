use strict;
use warnings;

sub main {
    my @l;
    for (my $i = 0; $i < 50000; $i += 2) {
        push @l, $i, "w" . ($i + 1);
    }
    for my $r (1 .. 4) {
        my $t = "(" . join(" ", @l) . ")";
        @l = split / /, substr($t, 1, length($t) - 2);
    }
    my ($n, $chars) = (0, 0);
    for my $e (@l) {
        $n++;
        $chars += length $e;
    }
    print "$n $chars\n";
}
main();
