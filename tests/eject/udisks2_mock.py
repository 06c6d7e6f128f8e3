'''A small udisks2 for the ejection tests (python3-dbusmock template).

Drives and block devices are added through the Mock interface; Unmount, Lock,
PowerOff and Eject behave like udisks2's (busy checks, NotMounted) and every
call to them lands in one ordered trace that the tests read with Trace().
'''

import os

import dbus

from dbusmock import MOCK_IFACE, mockobject

BUS_NAME = 'org.freedesktop.UDisks2'
MAIN_OBJ = '/org/freedesktop/UDisks2'
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

PREFIX = 'org.freedesktop.UDisks2'
DRIVE = PREFIX + '.Drive'
BLOCK = PREFIX + '.Block'
FS = PREFIX + '.Filesystem'
ENCRYPTED = PREFIX + '.Encrypted'
PARTITION = PREFIX + '.Partition'
ERROR = PREFIX + '.Error.'

# (object path, method, options) of every call, in arrival order.
TRACE = []
# (object path, method) -> error name to answer with.
FAILURES = {}


def load(mock, _parameters):
    mock.AddObject(MAIN_OBJ + '/Manager', PREFIX + '.Manager',
                   {'Version': dbus.String('2.9.4', variant_level=1)}, [])


def _options(options):
    return ','.join(f'{k}={bool(v) if isinstance(v, dbus.Boolean) else v}'
                    for k, v in sorted(options.items()))


def _enter(obj, method, options):
    TRACE.append((obj.path, method, _options(options)))
    error = FAILURES.get((obj.path, method))
    if error == 'crash':
        # udisksd dying in the middle of a call: no reply ever comes.
        os._exit(3)
    if error:
        raise dbus.exceptions.DBusException(f'{method} refused', name=error)


def _objects():
    return mockobject.objects


def _blocks_of(drive):
    '''Blocks on the drive and the cleartext devices of those.'''
    objs = _objects()
    direct = [p for p, o in objs.items()
              if BLOCK in o.props and o.props[BLOCK]['Drive'] == drive]
    clear = [p for p, o in objs.items()
             if BLOCK in o.props and o.props[BLOCK]['CryptoBackingDevice'] in direct]
    return direct + clear


def _mounted(path):
    obj = _objects()[path]
    return FS in obj.props and len(obj.props[FS]['MountPoints']) > 0


def _cleartext(path):
    for p, o in _objects().items():
        if BLOCK in o.props and o.props[BLOCK]['CryptoBackingDevice'] == path:
            return p
    return None


def _unmount(self, options):
    _enter(self, 'Unmount', options)
    if not _mounted(self.path):
        raise dbus.exceptions.DBusException('not mounted', name=ERROR + 'NotMounted')
    if getattr(self, 'busy', False):
        raise dbus.exceptions.DBusException('target is busy', name=ERROR + 'DeviceBusy')
    self.UpdateProperties(FS, {'MountPoints': dbus.Array([], signature='ay')})


def _lock(self, options):
    _enter(self, 'Lock', options)
    clear = _cleartext(self.path)
    if clear is None:
        raise dbus.exceptions.DBusException('not unlocked', name=ERROR + 'Failed')
    if _mounted(clear):
        raise dbus.exceptions.DBusException('cleartext mounted', name=ERROR + 'DeviceBusy')
    _objects()[MAIN_OBJ].object_manager_emit_removed(clear)
    _objects()[MAIN_OBJ].RemoveObject(clear)


def _in_use(drive):
    for p in _blocks_of(drive):
        if _mounted(p) or (ENCRYPTED in _objects()[p].props and _cleartext(p)):
            return True
    return False


def _power_off(self, options):
    _enter(self, 'PowerOff', options)
    if not self.props[DRIVE]['CanPowerOff']:
        raise dbus.exceptions.DBusException('No usb device', name=ERROR + 'Failed')
    if _in_use(self.path):
        raise dbus.exceptions.DBusException('The drive in use', name=ERROR + 'DeviceBusy')
    main = _objects()[MAIN_OBJ]
    for p in _blocks_of(self.path) + [self.path]:
        main.object_manager_emit_removed(p)
        main.RemoveObject(p)


def _eject(self, options):
    _enter(self, 'Eject', options)
    if not self.props[DRIVE]['Ejectable']:
        raise dbus.exceptions.DBusException('not ejectable', name=ERROR + 'Failed')
    if _in_use(self.path):
        raise dbus.exceptions.DBusException('The drive in use', name=ERROR + 'DeviceBusy')
    self.UpdateProperties(DRIVE, {'MediaAvailable': dbus.Boolean(False)})


@dbus.service.method(MOCK_IFACE, in_signature='sa{sv}', out_signature='o')
def AddDrive(self, name, props):
    '''A drive named `name`; props override the defaults of a built-in disk.'''
    path = MAIN_OBJ + '/drives/' + name
    values = {
        'Id': dbus.String(name),
        'Removable': dbus.Boolean(False),
        'MediaRemovable': dbus.Boolean(False),
        'MediaAvailable': dbus.Boolean(True),
        'Ejectable': dbus.Boolean(False),
        'CanPowerOff': dbus.Boolean(False),
        'ConnectionBus': dbus.String(''),
    }
    values.update(props)
    self.AddObject(path, DRIVE, values, [])
    obj = _objects()[path]
    obj.AddMethods(DRIVE, [('PowerOff', 'a{sv}', '', _power_off),
                           ('Eject', 'a{sv}', '', _eject)])
    self.object_manager_emit_added(path)
    return path


@dbus.service.method(MOCK_IFACE, in_signature='sa{sv}', out_signature='o')
def AddBlock(self, name, props):
    '''A block device /dev/`name`. props: Drive (o), HintSystem (b),
    CryptoBackingDevice (o), Partition (b), Encrypted (b) and MountPoints (as;
    present: the block has a filesystem mounted at those points).'''
    path = MAIN_OBJ + '/block_devices/' + name
    block = {
        'Device': dbus.ByteArray(b'/dev/' + name.encode() + b'\0'),
        'Drive': dbus.ObjectPath(props.get('Drive', '/')),
        'HintSystem': dbus.Boolean(props.get('HintSystem', False)),
        'CryptoBackingDevice': dbus.ObjectPath(props.get('CryptoBackingDevice', '/')),
    }
    self.AddObject(path, BLOCK, block, [])
    obj = _objects()[path]
    if props.get('Partition', False):
        obj.AddProperties(PARTITION, {'Number': dbus.UInt32(1)})
    if 'MountPoints' in props:
        points = [dbus.ByteArray(p.encode('utf-8') + b'\0') for p in props['MountPoints']]
        obj.AddProperties(FS, {'MountPoints': dbus.Array(points, signature='ay')})
        obj.AddMethods(FS, [('Unmount', 'a{sv}', '', _unmount)])
    if props.get('Encrypted', False):
        obj.AddProperties(ENCRYPTED, {'HintEncryptionType': dbus.String('LUKS2')})
        obj.AddMethods(ENCRYPTED, [('Lock', 'a{sv}', '', _lock)])
    self.object_manager_emit_added(path)
    return path


@dbus.service.method(MOCK_IFACE, in_signature='ob', out_signature='')
def SetBusy(self, path, busy):
    '''A filesystem that is in use: Unmount answers DeviceBusy.'''
    _objects()[path].busy = bool(busy)


@dbus.service.method(MOCK_IFACE, in_signature='oss', out_signature='')
def Fail(self, path, method, error):
    '''The object answers every call of `method` with the D-Bus error `error`
    ('crash': the service exits instead of answering).'''
    FAILURES[(str(path), str(method))] = str(error)


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='a(sss)')
def Trace(self):
    '''Every Unmount, Lock, PowerOff and Eject so far: (object, method, options).'''
    return dbus.Array([dbus.Struct(t, signature='sss') for t in TRACE], signature='(sss)')
