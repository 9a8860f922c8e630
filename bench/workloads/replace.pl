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
    (my $once = $text) =~ s/ipsum/IPSUM!/g;
    (my $twice = $once) =~ s/t/tt/g;
    print length($text), " ", length($once), " ", length($twice), "\n";
}
main();
