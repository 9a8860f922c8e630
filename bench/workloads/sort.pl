use strict;
use warnings;

sub main {
    my @l;
    my $x = 12345;
    for (my $i = 0; $i < 100000; $i++) {
        $x = ($x * 1103515245 + 12345) % 2147483648;
        push @l, $x;
    }
    my @s = sort { $a <=> $b } @l;
    my $t = 0;
    for (my $i = 0; $i < @s; $i++) {
        $t += $s[$i] * ($i % 10);
    }
    print "$s[0] $s[99999] $t\n";
}
main();
