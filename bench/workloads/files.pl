use strict;
use warnings;

sub main {
    my ($same, $total) = (0, 0);
    for (my $i = 0; $i < 1000; $i++) {
        my $p = "f$i.txt";
        my $body = ("data $i\n" x 20) . "end";
        open(my $out, ">", $p) or die "$p: $!";
        print $out $body;
        close $out;
        open(my $in, "<", $p) or die "$p: $!";
        my $back = do { local $/; <$in> };
        close $in;
        $same++ if $back eq $body;
        $total += length $back;
    }
    print "$same $total\n";
}
main();
