# A real NetworkManager in the guest (sourced after guest_common.sh, as root): the packages
# the host lends unpacked (TELVARIN_NM, bound at $lent/nm: never installed on the host), a
# system bus of the guest's own at the standard socket in its /run, and NetworkManager on it
# in the user's process namespace, where the user's telvarin sees its pppd as a desktop's
# does. Everything it writes is in the guest's tmpfs: its settings, state and /var/lib.
nm_tree=$lent/nm
nm_run=/run/nm
nm_log=/tmp/network-manager.log
# Everything on the bus is in the user's process namespace: NetworkManager asks the bus for
# its callers' process ids and looks them up in its /proc. On the guest's console, a
# terminal, nmcli pages through less, which would write its history in root's $HOME, the
# host's /.
nmcli() {
    in_client env LD_LIBRARY_PATH="$nm_tree/usr/lib/x86_64-linux-gnu" PAGER=cat LESSHISTFILE=- \
        "$nm_tree/usr/bin/nmcli" --colors no "$@"
}
nm_daemon=
nm_bus=

nm_start() {  # INTERFACE [AUTH]: the one device it manages; who may ask it (auth-polkit, default false)
    mkdir -p "$nm_run/system-connections" "$nm_run/pppd" /run/dbus
    # The distribution's system bus, once, and NetworkManager's policy (root owns the name;
    # anyone may call it) from the lent packages; no services started on demand (hostnamed,
    # which NetworkManager asks for, would be the host's).
    if [[ -z $nm_bus ]]; then
        sed -e "s|</busconfig>|<includedir>$nm_tree/usr/share/dbus-1/system.d</includedir></busconfig>|" \
            -e '/<standard_system_servicedirs\/>/d' -e '/<servicehelper>/d' \
            /usr/share/dbus-1/system.conf >"$nm_run/system-bus.conf"
        in_client dbus-daemon --config-file="$nm_run/system-bus.conf" --nopidfile --nofork >>"$nm_log" 2>&1 &
        nm_bus=$!
        within 10 test -S /run/dbus/system_bus_socket
    fi
    # No polkit: the user may activate and deactivate (with root-only, root alone may); the
    # keyfile settings on tmpfs; the guest's other ports and lines left alone.
    cat >"$nm_run/NetworkManager.conf" <<EOF
[main]
plugins=keyfile
auth-polkit=${2:-false}
no-auto-default=*
dns=none
hostname-mode=none
[keyfile]
path=$nm_run/system-connections
unmanaged-devices=except:interface-name:$1
[logging]
level=INFO
EOF
    # Its pppd plugin beside the distribution's, where NetworkManager names it.
    cp -a /usr/lib/pppd/2.4.9/. "$nm_run/pppd/"
    cp "$nm_tree/usr/lib/pppd/2.4.9/nm-pppd-plugin.so" "$nm_run/pppd/"
    # Its pppd finds no password in the provider's secrets the guest shares: only the one
    # NetworkManager hands it.
    install -m 0600 /dev/null "$nm_run/no-secrets"
    # In a mount namespace of its own: its pppd plugin, its libraries and hard-wired plugin
    # folder over the host's, its /var/lib on tmpfs (it writes there whatever its state file
    # is), and /sys read-only, as in a container, where it manages devices without udev,
    # which the guest lacks (with /sys writable it calls every device unmanaged).
    in_client unshare --mount --propagation private sh -c "
        mount --bind '$nm_run/pppd' /usr/lib/pppd/2.4.9 &&
        mount --bind '$nm_run/no-secrets' /etc/ppp/pap-secrets &&
        mount --bind '$nm_run/no-secrets' /etc/ppp/chap-secrets &&
        mount -t overlay -o 'lowerdir=$nm_tree/usr/lib/x86_64-linux-gnu:/usr/lib/x86_64-linux-gnu' overlay \
            /usr/lib/x86_64-linux-gnu &&
        mount -t tmpfs -o mode=755 tmpfs /var/lib &&
        mount -o remount,bind,ro /sys &&
        exec '$nm_tree/usr/sbin/NetworkManager' --no-daemon --config='$nm_run/NetworkManager.conf' \
            --state-file='$nm_run/state'" >>"$nm_log" 2>&1 &
    nm_daemon=$!
}
nm_up() { nmcli -t -f RUNNING general 2>/dev/null | grep -qx running; }
# Each daemon is a child of the nsenter that in_client runs in a background shell: the job's
# process is that shell, so each is ended by its name in the user's process namespace, where
# it is the one of that name.
# NetworkManager ends, its bus staying, as when a desktop restarts it.
nm_end_daemon() {
    [[ -n $nm_daemon ]] || return 0
    in_client pkill -TERM -x NetworkManager
    within 10 eval '! in_client pgrep -x NetworkManager >/dev/null' || in_client pkill -KILL -x NetworkManager
    wait "$nm_daemon" 2>/dev/null
    nm_daemon=
}
nm_stop() {
    nm_end_daemon
    [[ -n $nm_bus ]] || return 0
    in_client pkill -TERM -x dbus-daemon
    within 10 eval '! in_client pgrep -x dbus-daemon >/dev/null' || in_client pkill -KILL -x dbus-daemon
    wait "$nm_bus" 2>/dev/null
    rm -f /run/dbus/system_bus_socket
    nm_bus=
}

# What the bus shows of NetworkManager's active connections and devices, a line each.
nm_shape() {
    in_client env PYTHONDONTWRITEBYTECODE=1 python3 - <<'SHAPE'
import dbus
bus = dbus.SystemBus()
name = 'org.freedesktop.NetworkManager'
def get(path, interface):
    return bus.get_object(name, path).GetAll(name + interface, dbus_interface=dbus.PROPERTIES_IFACE)
manager = get('/org/freedesktop/NetworkManager', '')
for path in manager['ActiveConnections']:
    active = get(path, '.Connection.Active')
    print(f"active {path}: Type={active['Type']} Id={active['Id']} State={active['State']} "
          f"Devices={[str(d) for d in active['Devices']]}")
for path in manager['AllDevices']:
    device = get(path, '.Device')
    print(f"device {path}: Interface={device['Interface']} IpInterface={device['IpInterface']} "
          f"DeviceType={device['DeviceType']} Managed={bool(device['Managed'])} State={device['State']} "
          f"ActiveConnection={device['ActiveConnection']} Driver={device['Driver']}")
SHAPE
}
