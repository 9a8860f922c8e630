use strict;
use warnings;

# The size factor: the number in scale.txt when there is one, else 1.
my $scale = 1;
if (open(my $f, "<", "scale.txt")) { $scale = int(<$f>); close $f; }

sub main {
    my @l;
    my $n = 200000 * $scale;
    for (my $i = 0; $i < $n; $i++) {
        push @l, $i;
    }
    my $t = 0;
    for my $e (@l) {
        $t += $e;
    }
    print scalar(@l), " $t\n";
}
main();
