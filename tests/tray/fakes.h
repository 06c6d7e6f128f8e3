#pragma once
// The application's dependencies for tests: the fakes of the scan and of the
// services the application calls.

#include "changes/fake/fake_changes.h"
#include "hardware/fake/fake_scan.h"
#include "login/fake/fake_login.h"
#include "loop/fake/fake_clock.h"
#include "overlay/fake/fake_pointer.h"
#include "overlay/fake/recording_cards.h"
