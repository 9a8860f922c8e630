use strict;
use warnings;
use Compress::Zlib;

my @words = qw(
    the of and to in is was that for on with as by at from his which an be this are were had
    have not but they one it or their been has its more who would when there also other into
    after two first time new some these than only over years most many such during made
    through where before while about between
);

# The size factor: the number in scale.txt when there is one, else 1.
my $scale = 1;
if (open(my $f, "<", "scale.txt")) { $scale = int(<$f>); close $f; }

# 1000 lines of 12 words drawn by the linear congruential sequence, repeated.
sub make_text {
    my ($k) = @_;
    my $x = 12345;
    my $block = "";
    for (1 .. 1000) {
        my @line;
        for (1 .. 12) {
            $x = ($x * 1103515245 + 12345) % 2147483648;
            push @line, $words[($x >> 16) % 64];
        }
        $block .= join(" ", @line) . "\n";
    }
    return $block x (64 * $k);
}

sub main {
    my $text = make_text($scale);
    my $back = uncompress(compress($text));
    print length($back), " ", ($back eq $text ? 1 : 0), "\n";
}
main();
