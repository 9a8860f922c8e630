use strict;
use warnings;

package Acc;
sub new { my ($class) = @_; return bless { n => 0 }, $class; }
sub add { my ($self, $k) = @_; $self->{n} += $k; }
sub n { my ($self) = @_; return $self->{n}; }

package main;
sub main {
    my $total = 0;
    for (my $i = 0; $i < 100000; $i++) {
        my $c = Acc->new;
        $c->add($i);
        $c->add(1);
        $total += $c->n;
    }
    print "$total\n";
}
main();
