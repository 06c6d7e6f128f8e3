#include "changes/refresher.h"

#include "loop/loop.h"
#include "model/lang.h"

#include <cstdio>
#include <string>

namespace {

// Registrations: every class crossed with both notification types.
constexpr const char* classes[] = {"IOUSBHostDevice", "IOPortTransportComponentCCUSBPDSOPp",
                                   "IOPortTransportState"};
constexpr const char* types[] = {"IOServiceFirstMatch", "IOServiceTerminate"};

// One line on standard error: what happened to the notifications, and why.
void note(const std::string& what, const std::string& why) {
    const std::string line =
        "plugscope: " + what + " (" + why + "); " + i18n::tr("checking every second") + "\n";
    std::fputs(line.c_str(), stderr);
}

} // namespace

Refresher::Refresher(Clock& clock, ChangeSource& changes, std::function<void()> refresh)
    : clock_(clock), changes_(changes), refresh_(std::move(refresh)) {}

void Refresher::listen() {
    notify = changes_.open();
    if (!notify) {
        // Without notifications the once-a-second refresh still sees every
        // change, only up to a second later: worth a note, not worth stopping.
        const std::string why = changes_.error();
        if (!why.empty()) note(i18n::tr("no hardware change notifications"), why);
        return;
    }
    for (const char* cls : classes)
        for (const char* type : types)
            if (auto it = changes_.add(cls, type, [this] {
                    mainThread("change notification");
                    soon();
                }))
                iters.push_back(*it);
    changes_.failed([](const std::string& why) {
        mainThread("change notification failure");
        note(i18n::tr("hardware change notifications stopped"), why);
    });
}

void Refresher::soon() {
    if (pending) return;
    pending = true;
    soonTimer_ = clock_.once(soonDelay, [this] {
        mainThread("coalesced refresh");
        pending = false;
        refresh_();
    });
}

void Refresher::start() {
    repeatTimer_ = clock_.repeat(interval, tolerance, [this] {
        mainThread("refresh timer");
        refresh_();
    });
}
