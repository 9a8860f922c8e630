use strict;
use warnings;

# The size factor: the number in scale.txt when there is one, else 1.
my $scale = 1;
if (open(my $f, "<", "scale.txt")) { $scale = int(<$f>); close $f; }

# 200 more names at the top level, as in the ORVA program.
no strict "refs";
${"main::g$_"} = $_ for 0 .. 199;
use strict "refs";

sub fib {
    my ($n) = @_;
    return $n if $n < 2;
    return fib($n - 1) + fib($n - 2);
}
sub main {
    my $t = 0;
    $t += fib(24) for 1 .. $scale;
    print "$t\n";
}
main();
