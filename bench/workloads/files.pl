use strict;
use warnings;

# The size factor: the number in scale.txt when there is one, else 1.
my $scale = 1;
if (open(my $f, "<", "scale.txt")) { $scale = int(<$f>); close $f; }

sub main {
    my ($same, $total) = (0, 0);
    my $n = 1000 * $scale;
    for (my $i = 0; $i < $n; $i++) {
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
