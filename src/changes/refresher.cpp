#include "changes/refresher.h"

#include "loop/loop.h"
#include "model/lang.h"

#include <cstdio>
#include <string>

namespace {

// Registrations: every class crossed with both notification types.
constexpr const char* classes[] = {"IOUSBHostDevice",
                                   "IOPortTransportComponentCCUSBPDSOPp",
                                   "IOPortTransportState",
                                   "IOUSBHostInterface",
                                   "IOMedia",
                                   "IOPMPowerSource",
                                   "IODisplayConnect",
                                   "IOThunderboltSwitch",
                                   "IOUSBPDPowerObject",
                                   "IOMountTable"};
constexpr const char* types[] = {"IOServiceFirstMatch", "IOServiceTerminate"};

// One line on standard error: what happened to the notifications, and why.
void note(const std::string& what, const std::string& why) {
    const std::string line =
        "plugscope: " + what + " (" + why + "); " + i18n::tr("checking every second") + "\n";
    std::fputs(line.c_str(), stderr);
}

} // namespace

Refresher::Refresher(Clock& clock, ChangeSource& changes, std::function<void()> refresh,
                     std::function<bool()> busy)
    : clock_(clock), changes_(changes), refresh_(std::move(refresh)), busy_(std::move(busy)) {}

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
    changes_.failed([this](const std::string& why) {
        mainThread("change notification failure");
        note(i18n::tr("hardware change notifications stopped"), why);
        // Nothing tells of changes any more: back to looking every second.
        notify = false;
        if (period_ > 0) schedule(false);
    });
}

void Refresher::soon() {
    if (pending) return;
    pending = true;
    soonTimer_ = clock_.once(soonDelay, [this] {
        mainThread("coalesced refresh");
        pending = false;
        refresh_();
        if (period_ > 0) schedule(false);
    });
}

void Refresher::start() {
    schedule(true);
}

void Refresher::wake() {
    if (period_ > 0) schedule(false);
}

void Refresher::schedule(bool restart) {
    // Without notifications only the look every second sees a change.
    const double want = (!notify || !busy_ || busy_()) ? interval : idleInterval;
    if (!restart && want == period_ && repeatTimer_ && repeatTimer_->active()) return;
    // A new period counts from now: going busy looks within a second, going
    // idle a minute after the last look.
    period_ = want;
    repeatTimer_ = clock_.repeat(want, want == interval ? tolerance : want * 0.05, [this] {
        mainThread("refresh timer");
        refresh_();
        schedule(false);
    });
}
