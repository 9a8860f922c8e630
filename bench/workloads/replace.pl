use strict;
use warnings;

sub main {
    my $text = "lorem ipsum dolor sit amet, consectetur adipiscing elit\n" x 18725;
    (my $once = $text) =~ s/ipsum/IPSUM!/g;
    (my $twice = $once) =~ s/t/tt/g;
    print length($text), " ", length($once), " ", length($twice), "\n";
}
main();
