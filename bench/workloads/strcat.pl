use strict;
use warnings;

sub main {
    my $s = "";
    for (my $i = 0; $i < 100000; $i++) {
        $s .= $i;
    }
    print length($s), "\n";
}
main();
