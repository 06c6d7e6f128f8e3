#pragma once
// A scan for tests: it returns the ports the test set, and counts its calls.
//
// Stands in for: Hardware::scan() (hardware/sysfs/machine.h).

#include "model/port.h"

#include <vector>

struct FakeScan {
    std::vector<PortState> ports;
    int calls = 0;
    std::vector<PortState> operator()() {
        ++calls;
        return ports;
    }
};
