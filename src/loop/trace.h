#pragma once
// Timestamps of the moments worth measuring (a hardware change received, a
// scan, a card's first frame), written to standard error when the
// environment variable PLUGSCOPE_TRACE is set and not empty. Off, a note costs
// one test of a flag read once.
//
// Each line: "plugscope-trace <seconds> <what> [<number>]", the seconds on
// CLOCK_MONOTONIC (the clock every process of the machine shares), so a
// benchmark can set the moment it caused a change against the moment the
// program reacted. Called by: UdevChanges, the scan of launch(), Card.

#include <cstdint>
#include <optional>

namespace trace {
bool on();
void note(const char* what, std::optional<std::int64_t> number = std::nullopt);
} // namespace trace
