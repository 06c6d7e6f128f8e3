"""A fake org.gnome.Mutter.DisplayConfig for python3-dbusmock (a template).

GetCurrentState describes a notebook whose panel eDP-1 (1512 x 982, built in)
lies right of an external primary monitor DP-1 (2560 x 1440), tops aligned.
The mock method MovePanel(x, y) moves the panel's logical monitor and emits
MonitorsChanged, as mutter does after a change of the layout.

With the parameter "reply", GetCurrentState answers instead what a real
mutter answered once, as `busctl --json=short call` printed it (replies/):

    /usr/bin/python3 -m dbusmock --session -t display_config_mock.py
    /usr/bin/python3 -m dbusmock --session -t display_config_mock.py \
        -p '{"reply": "replies/gnome-43-headless.json"}'
"""

import json

import dbus

BUS_NAME = "org.gnome.Mutter.DisplayConfig"
MAIN_OBJ = "/org/gnome/Mutter/DisplayConfig"
MAIN_IFACE = "org.gnome.Mutter.DisplayConfig"
SYSTEM_BUS = False

STATE = "ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv}"

panel_at = [2560, 0]
recorded = []


def split(sig):
    """The complete types of a signature, one by one."""
    out, i = [], 0
    while i < len(sig):
        j = i
        while sig[j] == "a":
            j += 1
        if sig[j] in "({":
            depth, k = 0, j
            while True:
                depth += sig[k] in "({"
                depth -= sig[k] in ")}"
                k += 1
                if depth == 0:
                    break
            j = k
        else:
            j += 1
        out.append(sig[i:j])
        i = j
    return out


def typed(sig, data):
    """busctl's JSON for one value of type `sig`, as dbus-python values."""
    basic = {"y": dbus.Byte, "b": dbus.Boolean, "n": dbus.Int16, "q": dbus.UInt16,
             "i": dbus.Int32, "u": dbus.UInt32, "x": dbus.Int64, "t": dbus.UInt64,
             "d": dbus.Double, "s": dbus.String, "o": dbus.ObjectPath, "g": dbus.Signature}
    if sig in basic:
        return basic[sig](data)
    if sig == "v":
        # dbus-python sends a variant with the type of the value it holds.
        return typed(data["type"], data["data"])
    if sig.startswith("a{"):
        key, value = split(sig[2:-1])
        return dbus.Dictionary({typed(key, k): typed(value, v) for k, v in data.items()},
                               signature=key + value)
    if sig.startswith("a"):
        return dbus.Array([typed(sig[1:], v) for v in data], signature=sig[1:])
    if sig.startswith("("):
        return dbus.Struct([typed(t, v) for t, v in zip(split(sig[1:-1]), data)],
                           signature=sig[1:-1])
    raise ValueError("unknown type " + sig)


def load(mock, parameters):
    if "reply" in parameters:
        with open(parameters["reply"], encoding="utf-8") as f:
            reply = json.load(f)
        recorded.append(reply)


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


@dbus.service.method(MAIN_IFACE, in_signature="", out_signature=STATE)
def GetCurrentState(self):
    if recorded:
        return tuple(typed(t, v) for t, v in zip(split(STATE), recorded[0]["data"]))
    return state()


@dbus.service.method("org.freedesktop.DBus.Mock", in_signature="ii", out_signature="")
def MovePanel(self, x, y):
    panel_at[0], panel_at[1] = x, y
    self.EmitSignal(MAIN_IFACE, "MonitorsChanged", "", [])
