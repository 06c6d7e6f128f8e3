#!/usr/bin/python3
"""Drives a headless GNOME Shell from its session bus.

Owns org.gnome.Screenshot, the name the shell lets take screenshots, and
keeps one org.gnome.Mutter.RemoteDesktop session for the pointer. Reads one
command a line on standard input and answers "ok" (or "error: ...") once it
is done:

    overview off   leaves the overview the shell starts in
    shot FILE      a screenshot of the whole screen into FILE (PNG)
    to X Y         the pointer to X, Y (pixels from the top-left)
    by DX DY       the pointer moved by DX, DY
    click          a left click where the pointer is
    key NAME       a key pressed and released (NAME: Escape)
    quit           ends the session

The remote desktop session, and the screen-sharing indicator it shows in the
top bar, live as long as this one D-Bus connection. Its pointer moves only
relative to where it is, so the pointer is pushed into the top-left corner
once at the start (where the shell starts in its overview anyway: a hot
corner) and followed from there; it never passes that corner again.
"""

import sys

import dbus

RD_NAME = "org.gnome.Mutter.RemoteDesktop"
RD_PATH = "/org/gnome/Mutter/RemoteDesktop"
BTN_LEFT = 0x110
KEYS = {"Escape": 0xff1b}


def main():
    bus = dbus.SessionBus()
    if bus.request_name("org.gnome.Screenshot") != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        print("error: cannot own org.gnome.Screenshot", flush=True)
        return
    rd = dbus.Interface(bus.get_object(RD_NAME, RD_PATH), RD_NAME)
    session_path = rd.CreateSession()
    session = dbus.Interface(bus.get_object(RD_NAME, session_path), RD_NAME + ".Session")
    session.Start()
    shell = bus.get_object("org.gnome.Shell", "/org/gnome/Shell")
    shots = dbus.Interface(bus.get_object("org.gnome.Shell.Screenshot",
                                          "/org/gnome/Shell/Screenshot"),
                           "org.gnome.Shell.Screenshot")
    print("ok", flush=True)

    width, height = 1512, 982
    at = [0, 0]

    def by(dx, dy):
        x = min(max(at[0] + dx, 0), width - 1)
        y = min(max(at[1] + dy, 0), height - 1)
        session.NotifyPointerMotionRelative(dbus.Double(x - at[0]), dbus.Double(y - at[1]))
        at[0], at[1] = x, y

    session.NotifyPointerMotionRelative(dbus.Double(-100000), dbus.Double(-100000))

    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        try:
            if words[0] == "quit":
                break
            if words == ["overview", "off"]:
                shell.Set("org.gnome.Shell", "OverviewActive", False,
                          dbus_interface="org.freedesktop.DBus.Properties")
            elif words[0] == "shot" and len(words) == 2:
                ok, _ = shots.Screenshot(False, False, words[1])
                if not ok:
                    raise ValueError("the shell took no screenshot")
            elif words[0] == "to" and len(words) == 3:
                by(float(words[1]) - at[0], float(words[2]) - at[1])
            elif words[0] == "by" and len(words) == 3:
                by(float(words[1]), float(words[2]))
            elif words == ["click"]:
                session.NotifyPointerButton(BTN_LEFT, True)
                session.NotifyPointerButton(BTN_LEFT, False)
            elif words[0] == "key" and len(words) == 2 and words[1] in KEYS:
                session.NotifyKeyboardKeysym(KEYS[words[1]], True)
                session.NotifyKeyboardKeysym(KEYS[words[1]], False)
            else:
                raise ValueError("unknown command: " + line.strip())
            print("ok", flush=True)
        except (ValueError, dbus.DBusException) as e:
            print("error: %s" % e, flush=True)
    session.Stop()


if __name__ == "__main__":
    main()
