#pragma once
// The disk arbitration service as ejection sees it: a session per ejection
// that resolves a volume name to the whole disk holding it, unmounts every
// volume of a whole disk and ejects it.
//
// Implemented by: Udisks2 (eject/udisks2) and FakeArbitration (eject/fake).
// Called by: Eject::run (eject/eject.h).
//
// Every completion runs later on the main thread, never inside the call that
// started it, and exactly once.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace arb {

// How a disk operation, or a whole ejection, ended.
enum class Result {
    Done,        // unmounted and ejected
    Busy,        // a volume is in use
    Unavailable, // the disk service cannot be reached (no bus, not running, gone)
    Failed,      // anything else: refused, not mounted, not allowed
};

// One whole physical disk.
struct Disk {
    std::string id;        // the service's own handle for the whole disk
    std::string bsd;       // its device name ("sdb"); empty when the service knows none
    bool internal = false; // built into the machine: never unmounted or ejected
};

// One ejection's connection to the service and its view of the disks, taken
// when the session opens. Ending a session (destroying it) is allowed from
// inside one of its own completions.
class Session {
public:
    virtual ~Session() = default;
    // The whole disk holding the volume of that name; none when no volume of
    // that name is mounted or it has no whole disk.
    virtual std::optional<Disk> disk(std::string_view volume) = 0;
    // Unmounts every volume of the whole disk; `done` gets how it ended.
    virtual void unmount(const Disk& d, std::function<void(Result)> done) = 0;
    // Ejects the (unmounted) whole disk; `done` gets how it ended.
    virtual void eject(const Disk& d, std::function<void(Result)> done) = 0;
};

class Arbitration {
public:
    virtual ~Arbitration() = default;
    // A new session; none when the service cannot be reached.
    virtual std::unique_ptr<Session> session() = 0;
};

} // namespace arb
