use strict;
use warnings;

# The size factor: the number in scale.txt when there is one, else 1.
sub scale {
    open(my $f, "<", "scale.txt") or return 1;
    my $k = <$f>;
    close $f;
    return int($k);
}

sub main {
    my $text = "lorem ipsum dolor sit amet, consectetur adipiscing elit\n" x (18725 * scale());
    my @pieces = split / /, $text, -1;
    my $joined = join("_", @pieces);
    print length($text), " ", scalar(@pieces), " ", length($joined), "\n";
}
main();
