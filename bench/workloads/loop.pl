use strict;
use warnings;

sub main {
    my $s = 0;
    for (my $i = 0; $i < 1000000; $i++) {
        $s += $i;
    }
    print "$s\n";
}
main();
