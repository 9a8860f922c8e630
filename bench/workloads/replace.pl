use strict;
use warnings;

# The size factor: the number in scale.txt when there is one, else 1.
my $scale = 1;
if (open(my $f, "<", "scale.txt")) { $scale = int(<$f>); close $f; }

sub main {
    my $text = "lorem ipsum dolor sit amet, consectetur adipiscing elit\n" x (18725 * $scale);
    (my $once = $text) =~ s/ipsum/IPSUM!/g;
    (my $twice = $once) =~ s/t/tt/g;
    print length($text), " ", length($once), " ", length($twice), "\n";
}
main();
