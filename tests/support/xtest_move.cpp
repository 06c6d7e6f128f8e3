// Moves the pointer like a real mouse does, through XTest, in a few steps
// ending at (x, y) in X11 root coordinates. (Warping the pointer, as xdotool
// does, generates no XInput2 raw motion.)
//
//   xtest_move X Y [STEPS]
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: xtest_move X Y [STEPS]\n");
        return 2;
    }
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
    const int steps = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "xtest_move: cannot open the display\n");
        return 1;
    }
    int ev, er, maj, min;
    if (!XTestQueryExtension(d, &ev, &er, &maj, &min)) {
        std::fprintf(stderr, "xtest_move: no XTest\n");
        return 1;
    }
    Window root, child;
    int rx, ry, wx, wy;
    unsigned mask;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
    for (int i = 1; i <= steps; ++i) {
        XTestFakeMotionEvent(d, -1, rx + (x - rx) * i / steps, ry + (y - ry) * i / steps,
                             CurrentTime);
        XSync(d, False);
        usleep(10000);
    }
    XCloseDisplay(d);
    return 0;
}
