#!/usr/bin/perl
# A Hayes modem and the provider behind it, on the far end of the guest's phone line (a
# pseudo-terminal): it answers AT commands with OK and a dial by the number's last digits,
# and once connected the line is the provider's pppd's, run in server mode on it (its pid
# in the log: "provider PID").
#   ...0000 BUSY   ...1111 NO CARRIER   ...2222 NO DIALTONE   ...3333 NO ANSWER
#   anything else, *99# included: CONNECT 33600, then the provider
# Usage: modem.pl DEVICE LOG -- PROVIDER-PPPD-OPTIONS...   (perl-base alone)
use strict;
use warnings;
use POSIX qw(:termios_h);

my ($device, $log, $separator, @provider) = @ARGV;
die "usage: modem.pl DEVICE LOG -- PPPD-OPTIONS...\n" unless defined $separator && $separator eq '--';
open(my $journal, '>>', $log) or die "$log: $!";
select((select($journal), $| = 1)[0]);
sub note { print $journal "modem: @_\n"; }

sysopen(my $line, $device, POSIX::O_RDWR) or die "$device: $!";
# A raw line: what the modem is sent is what it reads.
my $modes = POSIX::Termios->new;
$modes->getattr(fileno $line);
$modes->setlflag(0);
$modes->setiflag(0);
$modes->setoflag(0);
$modes->setcflag(($modes->getcflag & ~(CSIZE | PARENB)) | CS8 | CREAD | CLOCAL);
$modes->setcc(VMIN, 1);
$modes->setcc(VTIME, 0);
$modes->setattr(fileno $line, TCSANOW);

sub answer { my ($word) = @_; syswrite($line, "\r\n$word\r\n"); note("-> $word"); }

my %refusals = ('0000' => 'BUSY', '1111' => 'NO CARRIER', '2222' => 'NO DIALTONE', '3333' => 'NO ANSWER');
note("ready on $device");
my $command = '';
while (1) {
    my $read = sysread($line, my $c, 1);
    if (!$read) { note('line closed'); exit 1; }
    if ($c ne "\r" && $c ne "\n") { $command .= $c; next; }
    (my $said = uc $command) =~ s/^\s+|\s+$//g;
    $command = '';
    next if $said eq '';
    note("<- $said");
    if ($said =~ /^ATD[TP]?(.*)$/) {
        my $number = $1;
        select(undef, undef, undef, 0.3);  # it rings
        my ($refusal) = map { $refusals{$_} } grep { $number =~ /$_$/ } keys %refusals;
        if ($refusal) { answer($refusal); next; }
        answer('CONNECT 33600');
        # Once the provider's pppd ends, the call is over and the modem drops its carrier, as
        # a provider's does: after a refused login too, which pppd then ends with the status
        # of a lost carrier (16) or of a refused login (19), by which it saw first.
        my $provider = fork() // die "fork: $!";
        if ($provider == 0) {
            close $journal;
            open(STDIN, '<&', $line) or die;
            open(STDOUT, '>&', $line) or die;
            exec('/usr/sbin/pppd', @provider) or die "pppd: $!";
        }
        note("provider $provider: pppd @provider");
        waitpid($provider, 0);
        note("provider ended with status " . ($? >> 8));
        note('carrier dropped');
        exit 0;
    }
    answer($said =~ /^AT/ ? 'OK' : 'ERROR');
}
