"""python3-dbusmock's NetworkManager template, with what a dial meets as NetworkManager 1.42
shows it: the agent manager, where secret agents register; profiles to dial, each on a
device of its own; and an activation that asks a registered agent for the profile's
password when the profile keeps none, compares it with the provider's, and goes activated,
or fails as NetworkManager says it: the device "failed" with the PPP link's failure (a
PPPoE or mobile broadband profile, whose pppd exits), or a VPN deactivated for a failed login.
Each change is told in the StateChanged signals a real NetworkManager emits."""

import os

import dbus
import dbusmock
from gi.repository import GLib

# The stock template's methods (AddEthernetDevice, AddActiveConnection, …), as its own.
from dbusmock.templates.networkmanager import *  # noqa: F401,F403 pylint: disable=wildcard-import,unused-wildcard-import
from dbusmock.templates import networkmanager as stock

BUS_NAME = stock.BUS_NAME
MAIN_OBJ = stock.MAIN_OBJ
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

MANAGER_OBJ = stock.MANAGER_OBJ
MANAGER_IFACE = stock.MANAGER_IFACE
DEVICE_IFACE = stock.DEVICE_IFACE
ACTIVE_IFACE = stock.ACTIVE_CONNECTION_IFACE
AGENT_MANAGER_OBJ = '/org/freedesktop/NetworkManager/AgentManager'
AGENT_MANAGER_IFACE = 'org.freedesktop.NetworkManager.AgentManager'
AGENT_OBJ = '/org/freedesktop/NetworkManager/SecretAgent'
AGENT_IFACE = 'org.freedesktop.NetworkManager.SecretAgent'

ACTIVATING, ACTIVATED, DEACTIVATED = 1, 2, 4
DEVICE_DISCONNECTED, DEVICE_PREPARE, DEVICE_ACTIVATED, DEVICE_FAILED = 30, 40, 100, 120
# NMActiveConnectionStateReason and NMDeviceStateReason
ACTIVE_NONE, ACTIVE_DEVICE_DISCONNECTED, ACTIVE_LOGIN_FAILED, ACTIVE_NO_SECRETS = 1, 3, 10, 9
DEVICE_PPP_DISCONNECTED, DEVICE_PPP_FAILED = 13, 14
ALLOW_INTERACTION = 0x1


def register(self, identifier, sender=None):
    self.registered.append((str(sender), str(identifier)))
    self.ever.append(str(identifier))


def register_with_capabilities(self, identifier, _capabilities, sender=None):
    register(self, identifier, sender)


def unregister(self, sender=None):
    self.registered = [agent for agent in self.registered if agent[0] != str(sender)]


def activate(self, profile_path, _device, _specific):
    """ActivateConnection: an active connection, activating, answered at once; the rest
    follows from the main loop, as a real NetworkManager's activation does."""
    profile_path = str(profile_path)
    dial = self.dials[profile_path]
    self.activations += 1
    active = stock.AddActiveConnection(self, [dial['device']], profile_path, '/', 'dial%d' % self.activations,
                                       dbus.UInt32(ACTIVATING))
    device = dbusmock.get_object(dial['device'])
    device.Set(DEVICE_IFACE, 'State', dbus.UInt32(DEVICE_PREPARE))
    device.EmitSignal(DEVICE_IFACE, 'StateChanged', 'uuu', [DEVICE_PREPARE, DEVICE_DISCONNECTED, 0])
    if self.mode == 'hang':
        return dbus.ObjectPath(active)
    if self.mode == 'intruder':
        GLib.idle_add(lambda: intrude(self, profile_path, dial, active) and False)
    else:
        GLib.idle_add(lambda: ask_secrets(self, profile_path, dial, active) and False)
    return dbus.ObjectPath(active)


def agent_request(profile_path, dial):
    settings = stock.ConnectionGetSettings(dbusmock.get_object(profile_path))
    return (dbus.Dictionary(settings, signature='sa{sv}'), dbus.ObjectPath(profile_path), dial['type'],
            dbus.Array([], signature='s'), dbus.UInt32(ALLOW_INTERACTION))


def intrude(self, profile_path, dial, active):
    """A peer that is not NetworkManager asks the registered agent for the profile's secrets."""
    agents = dbusmock.get_object(AGENT_MANAGER_OBJ).registered
    if not agents:
        self.intruder_result = 'no agent'
        return ask_secrets(self, profile_path, dial, active)
    # Kept while its call is answered: a connection collected meanwhile takes no answer.
    self.intruder = dbus.bus.BusConnection(os.environ['DBUS_SYSTEM_BUS_ADDRESS'])
    intruder = self.intruder

    def answered(secrets):
        self.intruder_result = 'answered ' + str(secrets)
        ask_secrets(self, profile_path, dial, active)

    def refused(error):
        self.intruder_result = error.get_dbus_name()
        ask_secrets(self, profile_path, dial, active)

    intruder.call_async(agents[-1][0], AGENT_OBJ, AGENT_IFACE, 'GetSecrets', 'a{sa{sv}}osasu',
                        agent_request(profile_path, dial), answered, refused)
    return False


def ask_secrets(self, profile_path, dial, active):
    """The profile's own password, else the last registered agent's answer."""
    if dial['stored']:
        finish(self, dial, active, dial['stored'])
        return False
    agents = dbusmock.get_object(AGENT_MANAGER_OBJ).registered
    if not agents:
        finish(self, dial, active, None)
        return False

    def answered(secrets):
        setting = secrets.get(dial['type'], {})
        password = setting.get('secrets', {}).get('password') if dial['type'] == 'vpn' else setting.get('password')
        finish(self, dial, active, None if password is None else str(password))

    self.connection.call_async(agents[-1][0], AGENT_OBJ, AGENT_IFACE, 'GetSecrets', 'a{sa{sv}}osasu',
                               agent_request(profile_path, dial), answered, lambda error: finish(self, dial, active, None))
    return False


def finish(self, dial, active, password):
    device = dbusmock.get_object(dial['device'])
    connection = dbusmock.get_object(active)
    if password is not None and password == self.provider_password:
        device.Set(DEVICE_IFACE, 'State', dbus.UInt32(DEVICE_ACTIVATED))
        device.EmitSignal(DEVICE_IFACE, 'StateChanged', 'uuu', [DEVICE_ACTIVATED, DEVICE_PREPARE, 0])
        connection.Set(ACTIVE_IFACE, 'State', dbus.UInt32(ACTIVATED))
        connection.EmitSignal(ACTIVE_IFACE, 'StateChanged', 'uu', [ACTIVATED, ACTIVE_NONE])
        return
    if dial['type'] == 'vpn':
        reason = ACTIVE_NO_SECRETS if password is None else ACTIVE_LOGIN_FAILED
    else:
        # pppd, given no password or a wrong one, exits: NetworkManager tells only that, as
        # a failure or, at times, a disconnect.
        reason = ACTIVE_DEVICE_DISCONNECTED
        device_reason = DEVICE_PPP_DISCONNECTED if self.mode == 'disconnect' else DEVICE_PPP_FAILED
        device.Set(DEVICE_IFACE, 'State', dbus.UInt32(DEVICE_FAILED))
        device.EmitSignal(DEVICE_IFACE, 'StateChanged', 'uuu', [DEVICE_FAILED, DEVICE_PREPARE, device_reason])
    end(self, active, dial['device'], reason)


def end(self, active, device_path, reason):
    """The active connection deactivated for `reason`, and gone a moment later."""
    connection = dbusmock.get_object(active)
    connection.Set(ACTIVE_IFACE, 'State', dbus.UInt32(DEACTIVATED))
    connection.EmitSignal(ACTIVE_IFACE, 'StateChanged', 'uu', [DEACTIVATED, reason])
    GLib.timeout_add(50, lambda: stock.RemoveActiveConnection(self, device_path, active) and False)


@dbus.service.method(dbusmock.MOCK_IFACE, in_signature='ssss', out_signature='s')
def AddDialProfile(self, connection_id, kind, device_name, stored_password):
    """A dial-up profile on an Ethernet device of its own; an empty stored password: the
    profile keeps none (NetworkManager asks an agent)."""
    device = self.AddEthernetDevice(device_name, device_name, DEVICE_DISCONNECTED)
    secret = dbus.Dictionary({'password-flags': dbus.UInt32(0 if stored_password else 1)}, signature='sv')
    profile = stock.SettingsAddConnection(
        dbusmock.get_object(stock.SETTINGS_OBJ),
        dbus.Dictionary({'connection': dbus.Dictionary({'id': connection_id, 'type': kind}, signature='sv'),
                         kind: secret}, signature='sa{sv}'))
    manager = dbusmock.get_object(MANAGER_OBJ)
    manager.dials[str(profile)] = {'device': device, 'type': str(kind), 'stored': str(stored_password)}
    return profile


@dbus.service.method(dbusmock.MOCK_IFACE, in_signature='ss', out_signature='')
def SetDialing(self, provider_password, mode):
    """The password the provider takes; the mode: '' as told above, 'hang' (an activation
    that never ends), 'intruder' (another peer asks the agent first), 'disconnect' (a
    pppd's end told as a disconnect, not a failure, as NetworkManager 1.42 tells it at times)."""
    manager = dbusmock.get_object(MANAGER_OBJ)
    manager.provider_password = str(provider_password)
    manager.mode = str(mode)


@dbus.service.method(dbusmock.MOCK_IFACE, in_signature='', out_signature='ssasu')
def DialingSeen(self):
    """The agents registered now (by identifier, tab-separated), what the intruder got,
    every identifier that ever registered, and how many activations were asked for."""
    agents = dbusmock.get_object(AGENT_MANAGER_OBJ)
    manager = dbusmock.get_object(MANAGER_OBJ)
    return ('\t'.join(agent[1] for agent in agents.registered), manager.intruder_result,
            dbus.Array(agents.ever, signature='s'), dbus.UInt32(manager.activations))


@dbus.service.method(dbusmock.MOCK_IFACE, in_signature='suu', out_signature='')
def EndLink(self, connection_id, device_reason, active_reason):
    """The active connection of that id ended by NetworkManager: its device failed for
    `device_reason` (0: no device failure), and it deactivated for `active_reason`."""
    manager = dbusmock.get_object(MANAGER_OBJ)
    for active in manager.Get(MANAGER_IFACE, 'ActiveConnections'):
        connection = dbusmock.get_object(active)
        if connection.Get(ACTIVE_IFACE, 'Id') != connection_id:
            continue
        devices = connection.Get(ACTIVE_IFACE, 'Devices')
        if device_reason:
            device = dbusmock.get_object(devices[0])
            device.EmitSignal(DEVICE_IFACE, 'StateChanged', 'uuu', [DEVICE_FAILED, DEVICE_ACTIVATED, device_reason])
        end(manager, active, devices[0] if devices else '/', active_reason)
        return
    raise dbus.exceptions.DBusException('no active connection ' + connection_id)


def load(mock, parameters):
    stock.load(mock, parameters)
    mock.AddObject(AGENT_MANAGER_OBJ, AGENT_MANAGER_IFACE, {}, [])
    agents = dbusmock.get_object(AGENT_MANAGER_OBJ)
    agents.registered = []
    agents.ever = []
    # Served with the caller's name, which an agent is known by.
    for name, function, in_signature in (('Register', register, 's'),
                                         ('RegisterWithCapabilities', register_with_capabilities, 'su'),
                                         ('Unregister', unregister, '')):
        method = dbus.service.method(AGENT_MANAGER_IFACE, in_signature=in_signature, out_signature='',
                                     sender_keyword='sender')(function)
        agents.methods.setdefault(AGENT_MANAGER_IFACE, {})[name] = (in_signature, '', '', method)
    manager = dbusmock.get_object(MANAGER_OBJ)
    manager.dials = {}
    manager.activations = 0
    manager.provider_password = ''
    manager.mode = ''
    manager.intruder_result = ''
    manager.AddMethod(MANAGER_IFACE, 'ActivateConnection', 'ooo', 'o', activate)
