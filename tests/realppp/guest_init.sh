#!/bin/sh
# The first process of the user-mode kernel that the real-line test boots. Its root is the
# host's own / over hostfs, writable: everything the guest writes outside the file systems
# mounted here would land in the host's files. So /run, /tmp, /var/log, /etc/ppp,
# /etc/chatscripts and /etc/resolv.conf are covered first (and the ip-up script that writes
# beside /etc/resolv.conf pointed into /run), and what the test needs from the
# host is bound under /run/telvarin before /tmp is covered (a build tree may be there). Then
# the PPP modules, the scenario, and the power off, which writes no shutdown record.
# From the kernel's command line: TELVARIN_SCRIPTS (this folder), TELVARIN_BIN (the build's
# bin, with telvarin; its libraries are in the lib beside it), TELVARIN_TOOL (guest_rasdial's
# folder), TELVARIN_TUI (the tmux driver's folder), TELVARIN_EXAMPLES, and
# TELVARIN_SCENARIO, the script of this folder to run (guest_scenario.sh unless named).
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
# Until /run is covered, mount keeps no record (-n): it would make the host's /run/mount
# where the host has none yet.
mount -n -t proc proc /proc
mount -n -t sysfs sys /sys
[ -e /dev/null ] || mount -n -t devtmpfs dev /dev
mkdir -p /dev/pts && mount -n -t devpts -o gid=5,mode=620,ptmxmode=666 devpts /dev/pts
echo "GUEST booted at $(cut -d' ' -f1 /proc/uptime) s"

mount -n -t tmpfs -o mode=755 tmpfs /run
for part in scripts:"$TELVARIN_SCRIPTS" bin:"$TELVARIN_BIN" lib:"$TELVARIN_BIN/../lib" tool:"$TELVARIN_TOOL" tui:"$TELVARIN_TUI" \
            examples:"$TELVARIN_EXAMPLES"; do
    mkdir -p "/run/telvarin/${part%%:*}"
    mount --bind "${part#*:}" "/run/telvarin/${part%%:*}"
done
# NetworkManager's packages, unpacked on the host (none when it could not fetch them).
if [ -n "${TELVARIN_NM:-}" ]; then
    mkdir -p /run/telvarin/nm
    mount --bind "$TELVARIN_NM" /run/telvarin/nm
fi
mkdir -p /run/lock && chmod 1777 /run/lock
mount -t tmpfs -o mode=1777 tmpfs /tmp
# Logs, and the login records a power off appends to (wtmp).
mount -t tmpfs -o mode=755 tmpfs /var/log
mkdir -p /run/stage/chatscripts
cp -a /etc/ppp /run/stage/ppp
# With usepeerdns, Debian's ip-up script writes the provider's name servers beside
# /etc/resolv.conf (a .tmp and a backup, then a rename), in the host's /etc: in the guest it
# writes /run/resolv.conf instead, and the covered /etc/resolv.conf stays as it is.
sed -i 's|/etc/resolv\.conf|/run/resolv.conf|g' /run/stage/ppp/ip-up.d/0000usepeerdns /run/stage/ppp/ip-down.d/0000usepeerdns 2>/dev/null
cp -a /etc/chatscripts/. /run/stage/chatscripts/ 2>/dev/null
: >/run/stage/resolv.conf
mount --bind /run/stage/ppp /etc/ppp
mount --bind /run/stage/chatscripts /etc/chatscripts
mount --bind /run/stage/resolv.conf /etc/resolv.conf
hostname telvarin-guest

# Debian ships UML's modules in /usr/lib/uml/modules/VERSION; modprobe -d ROOT looks in
# ROOT/lib/modules/VERSION. The kernel cannot load them by itself, so all four are loaded
# before pppd asks for them (else no compression is negotiated); PPPoE's, and the veth pairs
# its provider is reached over, with them; and overlay, which lays NetworkManager's
# files over the host's.
mkdir -p /run/modules/lib/modules
mount --bind /usr/lib/uml/modules /run/modules/lib/modules
for module in ppp_generic ppp_async ppp_deflate bsd_comp pppox pppoe veth overlay; do
    modprobe -d /run/modules "$module" || echo "GUEST cannot load $module"
done
echo "GUEST ready at $(cut -d' ' -f1 /proc/uptime) s"

bash "/run/telvarin/scripts/${TELVARIN_SCENARIO:-guest_scenario.sh}" 2>&1
echo "GUEST scenario ended with status $? at $(cut -d' ' -f1 /proc/uptime) s"
sync
poweroff -f -d 2>/dev/null
# Without systemd's poweroff: reboot(2) with LINUX_REBOOT_CMD_POWER_OFF.
perl -e 'syscall(169, 0xfee1dead, 672274793, 0x4321fedc, 0)'
