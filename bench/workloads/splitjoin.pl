use strict;
use warnings;

sub main {
    my $text = "lorem ipsum dolor sit amet, consectetur adipiscing elit\n" x 18725;
    my @pieces = split / /, $text, -1;
    my $joined = join("_", @pieces);
    print length($text), " ", scalar(@pieces), " ", length($joined), "\n";
}
main();
