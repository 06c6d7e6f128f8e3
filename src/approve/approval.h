#pragma once
// Approving a Thunderbolt / USB4 device that waits for a user's approval:
// the system's Thunderbolt service authorises it once, or enrols it so that
// it is let in by itself from now on. Who may do that is the service's (and
// polkit's) decision; Plugscope never writes the kernel's `authorized` itself.
//
// Implemented by: Bolt (approve/bolt, boltd on the system bus) and
// FakeApproval (approve/fake). Called by: Delegate (tray/delegate.h).
//
// Every completion runs later on the main thread, never inside the call
// that started it, and exactly once.

#include <functional>
#include <string>

namespace approve {

enum class Mode {
    Once,   // authorise it now
    Always, // enrol it with the policy that lets it in by itself
};

enum class Result {
    Done,        // the service authorised (or enrolled) the device
    Denied,      // polkit said no (or the user dismissed the password prompt)
    Unavailable, // the service cannot be reached (not installed, no bus)
    Failed,      // anything else: an unknown device, a wrong state, a key error
};

class Approval {
public:
    virtual ~Approval() = default;
    // Whether the service is there to ask (running, or startable on demand).
    virtual bool available() = 0;
    // Asks the service to approve the device of unique id `uid`.
    virtual void authorize(const std::string& uid, Mode mode, std::function<void(Result)> done) = 0;
};

// The command that does the same from a terminal, for where the service
// cannot be asked: "boltctl authorize <uid>" or "boltctl enroll --policy
// auto <uid>". A uid that is not a plain id (letters, digits, '-') is left
// out as "…": it is shown, never run.
std::string command(const std::string& uid, Mode mode);

} // namespace approve
