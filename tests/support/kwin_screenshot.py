#!/usr/bin/python3
"""Takes a screenshot of KWin's output through org.kde.KWin.ScreenShot2 and
writes it as raw BGRA (ARGB32 in memory order) to FILE; prints
"WIDTH HEIGHT STRIDE".

KWin answers only callers that a desktop file allows the interface, naming
the caller's executable, and reads it at its start: run KWin with
tests/support/kwin-session.sh --screenshots.

    kwin_screenshot.py OUTPUT FILE
"""

import os
import sys

import dbus


def main():
    output, path = sys.argv[1], sys.argv[2]
    bus = dbus.SessionBus()
    shot = dbus.Interface(bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2"),
                          "org.kde.KWin.ScreenShot2")
    r, w = os.pipe()
    info = shot.CaptureScreen(output, {"native-resolution": True}, dbus.types.UnixFd(w))
    os.close(w)
    data = b""
    while True:
        chunk = os.read(r, 1 << 20)
        if not chunk:
            break
        data += chunk
    os.close(r)
    with open(path, "wb") as f:
        f.write(data)
    print(int(info["width"]), int(info["height"]), int(info["stride"]))


if __name__ == "__main__":
    main()
