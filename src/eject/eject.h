#pragma once
// Volume ejection: unmounts and ejects the whole disks behind a list of volume
// names, disk by disk, with one outcome. Stateless: each call builds its own
// state on the given arbitration service and drops it when it has finished.

#include "eject/arbitration.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Unmounts and ejects the disks behind the named volumes; `done` gets the
// outcome exactly once, on the main thread (possibly before the call returns).
// The card's eject button calls it.
using EjectFn = std::function<void(const std::vector<std::string>& volumes,
                                   std::function<void(arb::Result)> done)>;

namespace Eject {

// The per-disk completion, shared by the unmount and eject completions of one
// disk; released after the last of them.
struct Box {
    explicit Box(std::function<void(arb::Result)> f) : f(std::move(f)) {}
    std::function<void(arb::Result)> f;
};

// Resolves every name to its whole disk, refuses (done(Failed) before
// returning) when a name is not mounted, lies on an internal disk or the list
// is empty, and answers done(Unavailable) at once when the service cannot be
// reached; otherwise unmounts and ejects each whole disk once and calls `done`
// later, on the main thread: Done only when every disk succeeded, else the
// weightiest failure (Unavailable, then Busy, then Failed). `done` is called
// exactly once. `a` must outlive the call's completion.
void run(arb::Arbitration& a, const std::vector<std::string>& volumes,
         std::function<void(arb::Result)> done);

// The outcome of two disks together.
arb::Result worse(arb::Result a, arb::Result b);

// The card's ejection callback on the given service, which it keeps alive;
// on the desktop: Eject::fn(std::make_shared<arb::Udisks2>(readMountTable)).
EjectFn fn(std::shared_ptr<arb::Arbitration> a);

} // namespace Eject
