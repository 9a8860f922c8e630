use strict;
use warnings;

# The size factor: the number in scale.txt when there is one, else 1.
my $scale = 1;
if (open(my $f, "<", "scale.txt")) { $scale = int(<$f>); close $f; }

sub main {
    my @l;
    my $x = 12345;
    my $n = 100000 * $scale;
    for (my $i = 0; $i < $n; $i++) {
        $x = ($x * 1103515245 + 12345) % 2147483648;
        push @l, $x;
    }
    my @s = sort { $a <=> $b } @l;
    my $t = 0;
    for (my $i = 0; $i < @s; $i++) {
        $t = ($t + $s[$i] * ($i % 10)) % 1000000007;
    }
    print "$s[0] $s[$n - 1] $t\n";
}
main();
