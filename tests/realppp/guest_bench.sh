#!/usr/bin/env bash
# One sampling run of the program on the machine's own pppd links with a real link up, in
# the user-mode kernel (bench/real_link_measure.sh boots it with this script): the link
# dialed by the client library as a member of dip, traffic across it, then the benchmark,
# run as that user, beside the fake tree's figure.
source "$(dirname "${BASH_SOURCE[0]}")/guest_common.sh"

line_start ttyS0 10.0.0.1:10.0.0.2
expect "the dial" "$(library dial telvarin 5551234 "$login" "$password")" "dial 0"
ping -q -c 10 -i 0.2 -s 1000 -I ppp0 10.0.0.1 >/dev/null 2>&1
library list | sed 's/^/  | /'
as_user "$lent/bin/refresh_bench" --benchmark_filter='RefreshOnThisMachine|RefreshOnPppdLinks' 2>&1 | sed 's/^/  | /'
expect "the hang-up" "$(library hangup telvarin)" "hangup 0"
within 30 link_gone || bad "the hang-up left the link"
finish
