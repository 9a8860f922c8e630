use strict;
use warnings;

# The size factor: the number in scale.txt when there is one, else 1.
my $scale = 1;
if (open(my $f, "<", "scale.txt")) { $scale = int(<$f>); close $f; }

sub main {
    my @l;
    my $count = 50000 * $scale;
    for (my $i = 0; $i < $count; $i += 2) {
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
