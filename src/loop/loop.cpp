#include "loop/loop.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

void mainThread(const char* where) {
    // The main thread's id is the process id.
    if (gettid() != getpid()) {
        std::fprintf(stderr, "plugscope: %s called off the main thread\n", where);
        std::abort();
    }
}
