use strict;
use warnings;

# The size factor: the number in scale.txt when there is one, else 1.
my $scale = 1;
if (open(my $f, "<", "scale.txt")) { $scale = int(<$f>); close $f; }

sub main {
    my $s = "";
    my $n = 100000 * $scale;
    for (my $i = 0; $i < $n; $i++) {
        $s .= $i;
    }
    print length($s), "\n";
}
main();
