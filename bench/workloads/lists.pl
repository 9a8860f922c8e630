use strict;
use warnings;

sub main {
    my @l;
    for (my $i = 0; $i < 200000; $i++) {
        push @l, $i;
    }
    my $t = 0;
    for my $e (@l) {
        $t += $e;
    }
    print scalar(@l), " $t\n";
}
main();
