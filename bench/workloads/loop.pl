use strict;
use warnings;

# The size factor: the number in scale.txt when there is one, else 1.
my $scale = 1;
if (open(my $f, "<", "scale.txt")) { $scale = int(<$f>); close $f; }

sub main {
    my $s = 0;
    my $n = 1000000 * $scale;
    for (my $i = 0; $i < $n; $i++) {
        $s += $i;
    }
    print "$s\n";
}
main();
