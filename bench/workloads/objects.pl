use strict;
use warnings;

# The size factor: the number in scale.txt when there is one, else 1.
my $scale = 1;
if (open(my $f, "<", "scale.txt")) { $scale = int(<$f>); close $f; }

package Acc;
sub new { my ($class) = @_; return bless { n => 0 }, $class; }
sub add { my ($self, $k) = @_; $self->{n} += $k; }
sub n { my ($self) = @_; return $self->{n}; }

package main;
sub main {
    my $total = 0;
    my $n = 100000 * $scale;
    for (my $i = 0; $i < $n; $i++) {
        my $c = Acc->new;
        $c->add($i);
        $c->add(1);
        $total += $c->n;
    }
    print "$total\n";
}
main();
