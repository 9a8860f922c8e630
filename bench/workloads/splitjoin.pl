use strict;
use warnings;

# The size factor: the number in scale.txt when there is one, else 1.
my $scale = 1;
if (open(my $f, "<", "scale.txt")) { $scale = int(<$f>); close $f; }

sub main {
    my $text = "lorem ipsum dolor sit amet, consectetur adipiscing elit\n" x (18725 * $scale);
    my @pieces = split / /, $text, -1;
    my $joined = join("_", @pieces);
    print length($text), " ", scalar(@pieces), " ", length($joined), "\n";
}
main();
