#!/usr/bin/python3
"""A private system bus and, on request, NetworkManager on it as python3-dbusmock's template
shows it, with the links a desktop has as NetworkManager 1.42 presents them: a PPPoE
connection on its Ethernet device, whose IP interface is the pppd's ppp interface, which
NetworkManager lists besides as an unmanaged device of its own (type PPP, in no active
connection), as the real one does in the real-line test's guest; a mobile
broadband one on a modem whose IP interface is the network port, and a CDMA one still
activating on a serial modem's ppp interface; a pppd VPN on its ppp interface, a VPN on an Ethernet interface and a wired connection, neither a dial-up link.

NetworkManager is the stock template with the dials of NetworkManagerDials.py.

Prints the bus's address, then answers each line on standard input with one line (a
command's words are separated by tabs):
  nm        NetworkManager comes onto the bus with those links
  refuse    NetworkManager refuses every deactivation, as polkit refuses a user not allowed
  gone      NetworkManager leaves the bus
  links     the ids of the active connections NetworkManager still has, by tabs
  profile ID TYPE DEVICE STORED
            a dial-up profile to dial, on a device of its own, keeping the password STORED
            (empty: none, asked of an agent)
  dialing PASSWORD MODE
            the password the provider takes, and how activations go (NetworkManagerDials.py)
  seen      the agents registered now (by tabs), a tab, what another peer asking the agent
            got, a tab, every agent that ever registered (by commas), a tab, how many
            activations were asked for
  end ID DEVICE-REASON ACTIVE-REASON
            the active connection of that id ends, for NetworkManager's reasons
Ends, with its bus, when standard input ends."""

import os
import subprocess
import sys

import dbus
import dbusmock
from dbusmock import DBusTestCase

MOCK = dbusmock.MOCK_IFACE
MANAGER = 'org.freedesktop.NetworkManager'
DEVICE = 'org.freedesktop.NetworkManager.Device'
UNMANAGED_DEVICE = 10
ACTIVATED_DEVICE = 100
PPP_DEVICE = 23
ACTIVATING = 1
ACTIVATED = 2

# (device name, interface, IP interface, device type, connection id, connection type, state)
LINKS = [
    ('veth0', 'veth0', 'ppp9', 1, 'Ростелеком PPPoE', 'pppoe', ACTIVATED),
    ('cdc_wdm0', 'cdc-wdm0', 'wwan9', 8, 'МТС Интернет', 'gsm', ACTIVATED),
    ('ttyUSB3', 'ttyUSB3', 'ppp11', 8, 'Skylink', 'cdma', ACTIVATING),
    ('ppp10', 'ppp10', 'ppp10', PPP_DEVICE, 'Office L2TP', 'vpn', ACTIVATED),
    ('eth1', 'eth1', '', 1, 'Office WireGuard', 'vpn', ACTIVATED),
    ('eth0', 'eth0', '', 1, 'Wired connection 1', '802-3-ethernet', ACTIVATED),
]


TEMPLATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'NetworkManagerDials.py')


def start_network_manager(bus):
    server, template = DBusTestCase.spawn_server_template(TEMPLATE, {}, stdout=subprocess.DEVNULL,
                                                          system_bus=True)
    mock = dbus.Interface(template, MOCK)
    manager = bus.get_object(MANAGER, '/org/freedesktop/NetworkManager')
    settings = dbus.Interface(bus.get_object(MANAGER, '/org/freedesktop/NetworkManager/Settings'),
                              'org.freedesktop.NetworkManager.Settings')
    for name, interface, ip_interface, device_type, connection_id, kind, state in LINKS:
        device = mock.AddEthernetDevice(name, interface, ACTIVATED_DEVICE)
        mock.SetProperty(device, DEVICE, 'IpInterface', dbus.String(ip_interface, variant_level=1))
        mock.SetProperty(device, DEVICE, 'DeviceType', dbus.UInt32(device_type, variant_level=1))
        connection = settings.AddConnection(
            dbus.Dictionary({'connection': dbus.Dictionary({'id': connection_id, 'type': kind}, signature='sv')},
                            signature='sa{sv}'))
        mock.AddActiveConnection([device], connection, '/', name, state)
    # The PPPoE pppd's interface, as NetworkManager lists it (driver "ppp").
    ppp = mock.AddEthernetDevice('ppp9', 'ppp9', UNMANAGED_DEVICE)
    for member, value in (('IpInterface', dbus.String('ppp9', variant_level=1)),
                          ('DeviceType', dbus.UInt32(PPP_DEVICE, variant_level=1)),
                          ('Managed', dbus.Boolean(False, variant_level=1)),
                          ('Driver', dbus.String('ppp', variant_level=1))):
        mock.SetProperty(ppp, DEVICE, member, value)
    return server, manager, mock


def main():
    DBusTestCase.start_system_bus()
    print(os.environ['DBUS_SYSTEM_BUS_ADDRESS'], flush=True)
    bus = DBusTestCase.get_dbus(system_bus=True)
    server = None
    manager = None
    mock = None
    try:
        for line in sys.stdin:
            words = line.rstrip('\n').split('\t')
            command = words[0]
            if command == 'nm' and server is None:
                server, manager, mock = start_network_manager(bus)
            elif command == 'profile' and mock is not None:
                mock.AddDialProfile(words[1], words[2], words[3], words[4])
            elif command == 'dialing' and mock is not None:
                mock.SetDialing(words[1], words[2])
            elif command == 'seen' and mock is not None:
                registered, intruder, ever, activations = mock.DialingSeen()
                print('\t'.join([str(registered), str(intruder), ','.join(str(each) for each in ever), str(activations)]),
                      flush=True)
                continue
            elif command == 'end' and mock is not None:
                mock.EndLink(words[1], dbus.UInt32(int(words[2])), dbus.UInt32(int(words[3])))
            elif command == 'refuse' and manager is not None:
                dbus.Interface(manager, dbusmock.MOCK_IFACE).AddMethod(
                    MANAGER, 'DeactivateConnection', 'o', '',
                    "raise dbus.exceptions.DBusException('Not authorized to deactivate connections', "
                    "name='org.freedesktop.NetworkManager.PermissionDenied')")
            elif command == 'gone' and server is not None:
                server.terminate()
                server.wait()
                server = None
                manager = None
                mock = None
            elif command == 'links' and manager is not None:
                ids = []
                for path in manager.Get(MANAGER, 'ActiveConnections', dbus_interface=dbus.PROPERTIES_IFACE):
                    active = bus.get_object(MANAGER, path)
                    try:
                        ids.append(str(active.Get(MANAGER + '.Connection.Active', 'Id',
                                                  dbus_interface=dbus.PROPERTIES_IFACE)))
                    except dbus.exceptions.DBusException:
                        pass  # gone while the list was read
                print('\t'.join(ids), flush=True)
                continue
            print('ok', flush=True)
    finally:
        if server is not None:
            server.terminate()
            server.wait()
        DBusTestCase.tearDownClass()


if __name__ == '__main__':
    main()
