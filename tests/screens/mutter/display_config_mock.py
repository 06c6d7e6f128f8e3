"""A fake org.gnome.Mutter.DisplayConfig for python3-dbusmock (a template).

GetCurrentState describes a notebook whose panel eDP-1 (1512 x 982, built in)
lies right of an external primary monitor DP-1 (2560 x 1440), tops aligned.
The mock method MovePanel(x, y) moves the panel's logical monitor and emits
MonitorsChanged, as mutter does after a change of the layout.

    /usr/bin/python3 -m dbusmock --session -t display_config_mock.py
"""

import dbus

BUS_NAME = "org.gnome.Mutter.DisplayConfig"
MAIN_OBJ = "/org/gnome/Mutter/DisplayConfig"
MAIN_IFACE = "org.gnome.Mutter.DisplayConfig"
SYSTEM_BUS = False

STATE = "ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv}"

panel_at = [2560, 0]


def monitor(connector, w, h, builtin):
    mode = ("%dx%d@60" % (w, h), w, h, 60.0, 1.0, dbus.Array([1.0], signature="d"),
            dbus.Dictionary({"is-current": True, "is-preferred": True}, signature="sv"))
    props = {"display-name": connector}
    if builtin:
        props["is-builtin"] = True
    return ((connector, "ACME", connector + " panel", "0"), [mode],
            dbus.Dictionary(props, signature="sv"))


def state():
    monitors = [monitor("DP-1", 2560, 1440, False), monitor("eDP-1", 1512, 982, True)]
    logical = [
        (0, 0, 1.0, dbus.UInt32(0), True, [("DP-1", "ACME", "DP-1 panel", "0")],
         dbus.Dictionary({}, signature="sv")),
        (panel_at[0], panel_at[1], 1.0, dbus.UInt32(0), False,
         [("eDP-1", "ACME", "eDP-1 panel", "0")], dbus.Dictionary({}, signature="sv")),
    ]
    props = dbus.Dictionary({"layout-mode": dbus.UInt32(1)}, signature="sv")
    return (dbus.UInt32(1), monitors, logical, props)


def load(mock, parameters):
    pass


@dbus.service.method(MAIN_IFACE, in_signature="", out_signature=STATE)
def GetCurrentState(self):
    return state()


@dbus.service.method("org.freedesktop.DBus.Mock", in_signature="ii", out_signature="")
def MovePanel(self, x, y):
    panel_at[0], panel_at[1] = x, y
    self.EmitSignal(MAIN_IFACE, "MonitorsChanged", "", [])
