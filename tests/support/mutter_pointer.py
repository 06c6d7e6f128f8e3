#!/usr/bin/python3
"""Drives the pointer of a headless mutter through org.gnome.Mutter.RemoteDesktop.

Reads one command a line on standard input and answers "ok" (or "error: ...")
on standard output once it is done:

    to X Y    the pointer to X, Y (pixels, from the top-left): first pushed
              into the top-left corner, then moved by X, Y
    by DX DY  the pointer moved by DX, DY
    quit      ends the session

The session lives as long as this one D-Bus connection: mutter ends a remote
desktop session, and drops its virtual pointer, when its creator leaves the bus.
"""

import sys

import dbus

BUS_NAME = "org.gnome.Mutter.RemoteDesktop"
PATH = "/org/gnome/Mutter/RemoteDesktop"
IFACE = "org.gnome.Mutter.RemoteDesktop"
SESSION_IFACE = "org.gnome.Mutter.RemoteDesktop.Session"


def main():
    bus = dbus.SessionBus()
    rd = dbus.Interface(bus.get_object(BUS_NAME, PATH), IFACE)
    session_path = rd.CreateSession()
    session = dbus.Interface(bus.get_object(BUS_NAME, session_path), SESSION_IFACE)
    session.Start()
    print("ok", flush=True)

    def by(dx, dy):
        session.NotifyPointerMotionRelative(dbus.Double(dx), dbus.Double(dy))

    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        try:
            if words[0] == "quit":
                break
            if words[0] == "to" and len(words) == 3:
                by(-100000, -100000)  # the pointer stops at the top-left corner
                by(float(words[1]), float(words[2]))
            elif words[0] == "by" and len(words) == 3:
                by(float(words[1]), float(words[2]))
            else:
                raise ValueError("unknown command: " + line.strip())
            print("ok", flush=True)
        except (ValueError, dbus.DBusException) as e:
            print("error: %s" % e, flush=True)
    session.Stop()


if __name__ == "__main__":
    main()
