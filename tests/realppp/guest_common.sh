# What the guest's scripts share (sourced, as root, in the user-mode kernel): the machine
# set up as the README sets one up, two users, the user's side in a process namespace of
# its own, phone lines with a scripted modem and provider at their far end, and the
# counting of checks.
set -uo pipefail
export LANG=C.UTF-8

lent=/run/telvarin  # what the host lends: scripts, bin, lib, tool, tui, examples
user=4242           # a member of dip
outsider=4343       # not a member of dip
neighbour=4444      # another member of dip, whose links are not the user's
dip=$(getent group dip | cut -d: -f3)
password=s3cret
login=telvarin-user

passed=0
failed=0
ok() { passed=$((passed + 1)); echo "CHECK ok: $*"; }
bad() { failed=$((failed + 1)); echo "CHECK FAILED: $*"; }
expect() {  # what actual expected
    if [[ $2 == "$3" ]]; then ok "$1 ($2)"; else bad "$1: got '$2', want '$3'"; fi
}
finish() {
    echo "RESULT: $passed passed, $failed failed"
    exit 0
}
now() { cut -d' ' -f1 /proc/uptime; }
section() { echo "=== $* (at $(now) s)"; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }
# Polls `$@` every 0.2 s for up to $timeout seconds.
within() {
    local timeout=$1
    shift
    local until=$(($(date +%s) + timeout))
    while (($(date +%s) < until)); do
        "$@" && return 0
        sleep 0.2
    done
    "$@"
}

# --- The machine: two users, the entries as the README installs them, the provider's one
# customer. The files are the host's: copies take the changes, inside the guest alone.
for file in passwd group; do
    cp "/etc/$file" "/run/stage/$file"
    mount --bind "/run/stage/$file" "/etc/$file"
done
echo "telvarin-user:x:$user:$user::/tmp/home-$user:/bin/sh" >>/etc/passwd
echo "telvarin-outsider:x:$outsider:$outsider::/tmp/home-$outsider:/bin/sh" >>/etc/passwd
printf 'telvarin-user:x:%s:\ntelvarin-outsider:x:%s:\n' "$user" "$outsider" >>/etc/group

install -m 0640 -o root -g dip "$lent/examples/peers/telvarin" /etc/ppp/peers/telvarin
install -m 0640 -o root -g dip "$lent/examples/chatscripts/telvarin" /etc/chatscripts/telvarin
install -m 0640 -o root -g dip "$lent/examples/peers/telvarin-cellular" /etc/ppp/peers/telvarin-cellular
install -m 0640 -o root -g dip "$lent/examples/chatscripts/telvarin-cellular" /etc/chatscripts/telvarin-cellular
# A second line for the client library's checks while the first one idles.
sed 's|^/dev/ttyS0$|/dev/ttyS1|' /etc/ppp/peers/telvarin >/etc/ppp/peers/telvarin-b
chown root:dip /etc/ppp/peers/telvarin-b
chmod 0640 /etc/ppp/peers/telvarin-b
# The provider's one customer (a pon link reads its own secret from here too).
printf '%s\t*\t%s\t*\n' "$login" "$password" >/etc/ppp/pap-secrets
chmod 600 /etc/ppp/pap-secrets

# The user's side lives in a process namespace of its own, as on a machine whose provider
# is elsewhere: the provider's pppd is not one of its links. Its first process reaps, or an
# ended pppd would stay a zombie in /proc.
unshare --pid --fork --kill-child --mount-proc perl -e 'while (1) { waitpid(-1, 0) > 0 or sleep 1 }' &
namespace_holder=$!
within 10 test -s "/proc/$namespace_holder/task/$namespace_holder/children"
client=$(awk '{ print $1 }' "/proc/$namespace_holder/task/$namespace_holder/children")
in_client() { nsenter -t "$client" --pid --mount -- "$@"; }
for who in $user $outsider $neighbour; do
    mkdir -p -m 0700 "/tmp/home-$who" "/tmp/runtime-$who"
    chown "$who:$who" "/tmp/home-$who" "/tmp/runtime-$who"
done
# As a user logs in: HOME, a runtime directory, a UTF-8 locale; TELVARIN_RAS unset. And
# what the guest's programs need on this host (GLIBC_TUNABLES, QT_NO_CPU_FEATURE: see the
# host's script).
as() {  # UID GROUPS COMMAND...
    local who=$1 groups=$2
    shift 2
    in_client setpriv --reuid="$who" --regid="$who" --groups="$groups" -- \
        env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="/tmp/home-$who" XDG_RUNTIME_DIR="/tmp/runtime-$who" \
        LANG=C.UTF-8 TERM=screen-256color LD_LIBRARY_PATH="$lent/lib/telvarin" GLIBC_TUNABLES="${GLIBC_TUNABLES:-}" \
        QT_NO_CPU_FEATURE="${QT_NO_CPU_FEATURE:-}" "$@"
}
as_user() { as "$user" "$dip" "$@"; }
library() { as_user "$lent/tool/guest_rasdial" "$lent/lib/telvarin/librasapi32.so" "$@"; }
# The client library as the neighbour uses it: their links are none of the user's telvarin's.
neighbours_library() { as "$neighbour" "$dip" "$lent/tool/guest_rasdial" "$lent/lib/telvarin/librasapi32.so" "$@"; }
state="/tmp/runtime-$user/telvarin"

# --- Phone lines: a pty pair, the modem and the provider at the far end. The provider's
# /run is its own, which hides what the host lends there: the modem comes along in /tmp.
cp "$lent/scripts/modem.pl" /tmp/modem.pl
declare -A line_socat line_modem
line_start() {  # DEVICE ADDRESSES: ttyS0 10.0.0.1:10.0.0.2
    local device=$1 addresses=$2
    line_stop "$device"
    rm -f "/dev/$device" "/dev/$device-far" "/tmp/modem-$device.log"
    socat pty,raw,echo=0,link="/dev/$device" pty,raw,echo=0,link="/dev/$device-far" 2>>"/tmp/socat-$device.log" &
    line_socat[$device]=$!
    within 10 test -e "/dev/$device" -a -e "/dev/$device-far"
    # The provider has a network of its own, so that ping crosses the line, and a /run of
    # its own, so that its pid file is not the user's.
    unshare --net --mount sh -c "mount -t tmpfs tmpfs /run && mkdir -p /run/lock && exec perl /tmp/modem.pl \
        /dev/$device-far /tmp/modem-$device.log -- 115200 $addresses require-pap name isp local nodetach \
        nodefaultroute noipv6 logfile /tmp/provider-$device.log" &
    line_modem[$device]=$!
    within 10 grep -qs "ready on" "/tmp/modem-$device.log"
}
line_stop() {
    local device=$1
    [[ -n ${line_modem[$device]:-} ]] && kill "${line_modem[$device]}" "${line_socat[$device]}" 2>/dev/null
    wait "${line_modem[$device]:-}" "${line_socat[$device]:-}" 2>/dev/null
    line_modem[$device]=
    line_socat[$device]=
}

# --- A PPPoE provider: a veth pair, its far end in a network namespace of the provider's
# own with pppoe-server (PAP) on it; the user's entries as the README installs the example,
# one a port: telvarin-pppoe (veth0, the provider), pppoe-silent (veth2: no access concentrator),
# pppoe-down (veth4, down) and pppoe-missing (veth9, none).
install -m 0640 -o root -g dip "$lent/examples/peers/telvarin-pppoe" /etc/ppp/peers/telvarin-pppoe
for variant in silent:veth2 down:veth4 missing:veth9; do
    sed "s/^nic-eth0\$/nic-${variant#*:}/" "$lent/examples/peers/telvarin-pppoe" >"/etc/ppp/peers/pppoe-${variant%%:*}"
    chown root:dip "/etc/ppp/peers/pppoe-${variant%%:*}"
    chmod 0640 "/etc/ppp/peers/pppoe-${variant%%:*}"
done
sed -i 's/^nic-eth0$/nic-veth0/' /etc/ppp/peers/telvarin-pppoe
pppoe_provider=
in_provider() { nsenter -t "$pppoe_provider" --net --mount -- "$@"; }
pppoe_start() {
    ip link add veth0 type veth peer name veth1
    ip link add veth2 type veth peer name veth3
    ip link add veth4 type veth peer name veth5
    # Its pid file and pppd's in a /run of its own.
    unshare --net --mount sh -c 'mount -t tmpfs tmpfs /run && mkdir -p /run/lock && exec sleep 100000' &
    pppoe_provider=$!
    within 10 eval '[[ $(readlink /proc/$pppoe_provider/ns/net) != $(readlink /proc/self/ns/net) ]]'
    ip link set veth1 netns "$pppoe_provider"
    for port in veth0 veth2 veth3 veth5; do ip link set "$port" up; done
    in_provider ip link set lo up
    in_provider ip link set veth1 up
    printf '%s\n' require-pap 'ms-dns 10.0.3.1' noipv6 'logfile /tmp/pppoe-provider.log' >/tmp/pppoe-server-options
    in_provider pppoe-server -I veth1 -L 10.0.3.1 -R 10.0.3.2 -N 8 -O /tmp/pppoe-server-options -X /run/pppoe-server.pid
    within 10 in_provider test -s /run/pppoe-server.pid
}
# The provider ends one session as it does, with a PADT: its pppoe for the session ends.
# Only the provider's processes: the user's pppds are in the same process namespace.
pppoe_end_sessions() { pkill -TERM --ns "$pppoe_provider" --nslist net -x pppoe; }
pppoe_stop() {
    [[ -n $pppoe_provider ]] || return 0
    in_provider sh -c 'kill "$(cat /run/pppoe-server.pid)"' 2>/dev/null
    pkill -TERM --ns "$pppoe_provider" --nslist net -x pppd
    kill "$pppoe_provider" 2>/dev/null
    wait "$pppoe_provider" 2>/dev/null
    ip link del veth0 2>/dev/null
    ip link del veth2 2>/dev/null
    ip link del veth4 2>/dev/null
    pppoe_provider=
}

# What a link leaves behind: pppd, its interface, its pid file; and its report, which the
# program takes away once it sees the link gone.
link_gone() { ! in_client pgrep -x pppd >/dev/null && ! ip link show ppp0 >/dev/null 2>&1 && [[ ! -e /run/ppp0.pid ]]; }
nothing_left() { link_gone && [[ -z $(ls "$state" 2>/dev/null) ]]; }
# What was left, for a failed check: pppd, the pid files, and each file in the state
# directory with its age and first lines, which tell which dial made it.
left_behind() {
    in_client pgrep -a pppd
    ls /run
    local file
    for file in "$state"/*; do
        [[ -e $file ]] || continue
        echo "$file, written $(($(date +%s) - $(stat -c %Y "$file"))) s ago:"
        head -n 5 "$file" | sed 's/^/    /'
    done
}
link_up() { ip -o link show ppp0 2>/dev/null | grep -q 'UP' && [[ -s /run/ppp0.pid ]]; }

