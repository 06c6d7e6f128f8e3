// What the program says about a port: place names, rate texts, copy times,
// main device, detail and verdict. Each text case holds the English and the
// German text; the suite runs once in each language.

#include "model/lang.h"
#include "model/port.h"

#include "support/case_name.h"
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Infinite and NaN rates feed the rate, estimate and classification cases below.
const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// Picks the expectation for the language german() reports, so each case table serves both runs of
// the suite.
std::string expect(const char* en, const char* de) {
    return german() ? de : en;
}

// A port given only a number and a location, the two inputs that place() is tested on.
PortState withLocation(std::int64_t number, std::string location) {
    return PortState(number, false, "", std::move(location));
}

// ---- place -----------------------------------------------------------------

struct PlaceCase {
    const char* name;
    std::int64_t number;
    std::string location;
    const char* en;
    const char* de;
};

class Place : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(Place, NamesThePortInTheUsersLanguage) {
    const auto& c = GetParam();
    EXPECT_EQ(withLocation(c.number, c.location).place(), expect(c.en, c.de));
}

// An empty location gives "Port" and the number, even a negative one, yet "---" gives an empty
// text. So that fallback looks at the location as given, before dashes are dropped. Outer and
// repeated dashes vanish, the rest become spaces, and only the first character is upper-cased.
// German translates only known lower-case words, so "Left-back" keeps "Left" and "top-left"
// becomes "Top links". The lambda makes each case's name its test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, Place,
    ::testing::Values(
        PlaceCase{"EmptyGivesNumber", 2, "", "Port 2", "Port 2"},
        PlaceCase{"NegativeNumber", -4, "", "Port -4", "Port -4"},
        PlaceCase{"LeftBack", 1, "left-back", "Left back", "Links hinten"},
        PlaceCase{"RightFront", 1, "right-front", "Right front", "Rechts vorne"},
        PlaceCase{"Middle", 1, "middle", "Middle", "Mitte"},
        PlaceCase{"UnknownWordKept", 1, "top-left", "Top left", "Top links"},
        PlaceCase{"OuterAndRepeatedDashes", 1, "-left--back-", "Left back", "Links hinten"},
        PlaceCase{"OnlyDashesIsEmpty", 7, "---", "", ""},
        PlaceCase{"CaseSensitiveMatch", 1, "Left-back", "Left back", "Left hinten"},
        // Full Unicode upper-case mapping of the first character only.
        PlaceCase{"SharpSBecomesSS", 1, "\u00dfx-y", "SSx y", "SSx y"},
        PlaceCase{"AccentedFirstLetter", 1, "\u00e9tage", "\u00c9tage", "\u00c9tage"},
        PlaceCase{"NonBmpFirstLetter", 1, "\U00010428x", "\U00010400x", "\U00010400x"}),
    [](const auto& info) { return info.param.name; });

// ---- fmt -------------------------------------------------------------------

struct RateCase {
    const char* name;
    double bps;
    const char* text;
};

class Fmt : public ::testing::TestWithParam<RateCase> {};

// fmt works in Mb/s below 1e9 b/s and in Gb/s from there, rounding to a whole number.
TEST_P(Fmt, RoundsToWholeUnits) {
    EXPECT_EQ(PortState::fmt(GetParam().bps), GetParam().text);
}

// 1.5e6 is 1.5 Mb and rounds up to 2. 9.995e8 is 999.5 Mb, which rounds to 1000 but stays in Mb/s
// because the unit is chosen before rounding. 1.5e9 and 2.5e9 give 2 and 3, so halves round away
// from zero, not to even. -1e5 is -0.1 Mb and shows as 0 with no minus sign. -5e9 stays in Mb/s
// because the switch compares the signed value.
INSTANTIATE_TEST_SUITE_P(
    Cases, Fmt,
    ::testing::Values(
        RateCase{"Usb2", 4.8e8, "480 Mb/s"}, RateCase{"Gen1", 5e9, "5 Gb/s"},
        RateCase{"Gen2", 1e10, "10 Gb/s"}, RateCase{"Gen2x2", 2e10, "20 Gb/s"},
        RateCase{"Full", 1.2e7, "12 Mb/s"}, RateCase{"LowHalfUp", 1.5e6, "2 Mb/s"},
        RateCase{"Zero", 0, "0 Mb/s"}, RateCase{"JustBelowGiga", 9.995e8, "1000 Mb/s"},
        RateCase{"GigaHalfUp", 1.5e9, "2 Gb/s"}, RateCase{"GigaHalfUp2", 2.5e9, "3 Gb/s"},
        RateCase{"TinyNegative", -1e5, "0 Mb/s"}, RateCase{"Negative", -5e9, "-5000 Mb/s"},
        // Beyond the 64-bit range the digits are still plain decimal.
        RateCase{"Huge", 1e30, "1000000000000000000000 Gb/s"}, RateCase{"Infinite", inf, "?"},
        RateCase{"NotANumber", nan, "?"}),
    [](const auto& info) { return info.param.name; });

// ---- realMBs and copyTime --------------------------------------------------

struct EstimateCase {
    const char* name;
    double bps;
    double mbs;
    const char* time;
};

class Estimate : public ::testing::TestWithParam<EstimateCase> {};

// realMBs gives MB/s, and copyTime gives the text for copying 100 GB, taken as 100000 MB.
TEST_P(Estimate, ThroughputAndTimeFor100GB) {
    const auto& c = GetParam();
    // NaN is checked on its own, since EXPECT_NEAR never accepts a NaN.
    if (std::isnan(c.mbs))
        EXPECT_TRUE(std::isnan(PortState::realMBs(c.bps)));
    else
        EXPECT_NEAR(PortState::realMBs(c.bps), c.mbs, 1e-9);
    // A rate with no finite positive time shows "?". This includes 1e-310, whose 100 GB would take
    // more seconds than a double can hold.
    EXPECT_EQ(PortState::copyTime(c.bps), c.time);
}

// From 4e8 b/s up, realMBs comes from a table: 40 MB/s for 4e8 and 4.8e8, 430 at 5e9, 1000 at
// 1e10, and 2000 from 2e10 up, infinity included. Below that it is bps / 8e6 * 0.7, so 3e8 gives
// 37.5 * 0.7 = 26.25. copyTime divides 100000 MB by this rate: 26.25 MB/s takes 3809.5 s, shown as
// 63 min. A 50 s copy stays in seconds, 100 s shows as 2 min, and from 5400 s it is hours with one
// decimal, so 5714 s gives 1.6 h.
INSTANTIATE_TEST_SUITE_P(
    Cases, Estimate,
    ::testing::Values(
        EstimateCase{"Usb4v2", 8e10, 2000, "50 s"}, EstimateCase{"Usb4", 4e10, 2000, "50 s"},
        EstimateCase{"Gen2x2", 2e10, 2000, "50 s"}, EstimateCase{"Gen2", 1e10, 1000, "2 min"},
        EstimateCase{"Gen1", 5e9, 430, "4 min"}, EstimateCase{"Usb2", 4.8e8, 40, "42 min"},
        EstimateCase{"TableEdge", 4e8, 40, "42 min"},
        EstimateCase{"JustBelowTable", 3.99e8, 34.9125, "48 min"},
        EstimateCase{"Formula", 3e8, 26.25, "63 min"}, EstimateCase{"Hours", 2e8, 17.5, "1.6 h"},
        EstimateCase{"Full", 1.2e7, 1.05, "26.5 h"}, EstimateCase{"Low", 1.5e6, 0.13125, "211.6 h"},
        // 100000 MB / 5400 s -> rate giving exactly 5400 s switches to hours.
        EstimateCase{"ExactlyNinetyMinutes", 100000.0 / 5400 / 0.7 * 8e6, 100000.0 / 5400, "1.5 h"},
        EstimateCase{"JustUnderNinetyMinutes", 100000.0 / 5399 / 0.7 * 8e6, 100000.0 / 5399,
                     "90 min"},
        // No finite, positive time: no "inf h", no "nan", no negative time.
        EstimateCase{"ZeroRate", 0, 0, "?"}, EstimateCase{"NegativeRate", -4e6, -0.35, "?"},
        EstimateCase{"NaNRate", nan, nan, "?"},
        EstimateCase{"VanishingRate", 1e-310, 1e-310 / 8e6 * 0.7, "?"},
        EstimateCase{"InfiniteRate", inf, 2000, "50 s"}),
    [](const auto& info) { return info.param.name; });

// ---- main, slowStorage, speedText ------------------------------------------

Device dev(const char* name, double bps, std::vector<std::string> volumes = {}) {
    // A device with a name, a link rate in b/s and the names of its volumes. A device with volumes
    // counts as storage in the cases below. Every device made here has the same fourth field.
    return Device{name, bps, std::move(volumes), 0x01000000};
}

PortState port(std::vector<Device> devices, std::vector<std::string> transports = {},
               std::optional<Cable> cable = std::nullopt) {
    // Every port built here has number 1 and the same fixed second and third arguments, so cases
    // differ only in devices, transports and cable.
    return PortState(1, true, "u", "", std::move(transports), std::move(cable), std::move(devices));
}

struct ClassCase {
    const char* name;
    PortState p;
    std::optional<std::string> main; // name of the main device
    bool slow;
    std::optional<std::string> speed;
};

class Classification : public ::testing::TestWithParam<ClassCase> {};

// main() is compared by device name, so a case expects nullopt when no device is chosen;
// speedText() may likewise give none.
TEST_P(Classification, PicksMainDeviceAndRate) {
    const auto& c = GetParam();
    const auto m = c.p.main();
    EXPECT_EQ(m ? std::optional<std::string>(m->name) : std::nullopt, c.main);
    EXPECT_EQ(c.p.slowStorage(), c.slow);
    EXPECT_EQ(c.p.speedText(), c.speed);
}

// A device with volumes beats any faster one without. Among storage the slowest wins in either
// order; without storage the fastest wins; on equal rates the first stays. Only storage below 1e9
// b/s is slow, so exactly 1 Gb/s is not. A NaN compares neither less nor greater, so a NaN first
// is never replaced and a later NaN never takes over. With no device, a transport of exactly "CIO"
// gives "Thunderbolt", and any device's rate beats it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Classification,
    ::testing::Values(
        ClassCase{"StorageBeatsFasterKeyboard",
                  port({dev("Keyboard", 1.2e7), dev("Disk", 5e9, {"A"})}), "Disk", false, "5 Gb/s"},
        ClassCase{"FastestWithoutStorage", port({dev("Hub", 5e9), dev("Keyboard", 1.2e7)}), "Hub",
                  false, "5 Gb/s"},
        ClassCase{"SlowestStorage", port({dev("Slow", 4.8e8, {"S"}), dev("Fast", 5e9, {"F"})}),
                  "Slow", true, "480 Mb/s"},
        ClassCase{"SlowestStorageAfterFast",
                  port({dev("Fast", 5e9, {"F"}), dev("Slow", 4.8e8, {"S"})}), "Slow", true,
                  "480 Mb/s"},
        ClassCase{"FirstOfEqualRates", port({dev("First", 5e9), dev("Second", 5e9)}), "First",
                  false, "5 Gb/s"},
        ClassCase{"NoVolumesNeverSlow", port({dev("Mouse", 1.5e6)}), "Mouse", false, "2 Mb/s"},
        ClassCase{"ExactlyOneGigabitIsNotSlow", port({dev("Disk", 1e9, {"A"})}), "Disk", false,
                  "1 Gb/s"},
        ClassCase{"NaNFirstIsNeverReplaced",
                  port({dev("Odd", nan, {"A"}), dev("Disk", 1e6, {"B"})}), "Odd", false, "?"},
        ClassCase{"NaNLaterNeverReplaces", port({dev("Disk", 5e9, {"A"}), dev("Odd", nan, {"B"})}),
                  "Disk", false, "5 Gb/s"},
        ClassCase{"ThunderboltWithoutDevices", port({}, {"CIO"}), std::nullopt, false,
                  "Thunderbolt"},
        ClassCase{"DeviceRateBeatsThunderbolt", port({dev("Dock", 1e10)}, {"CIO"}), "Dock", false,
                  "10 Gb/s"},
        ClassCase{"TransportMustMatchExactly", port({}, {"CIO2", "USB3"}), std::nullopt, false,
                  std::nullopt},
        ClassCase{"Nothing", port({}), std::nullopt, false, std::nullopt}),
    [](const auto& info) { return info.param.name; });

// ---- detail and verdict ----------------------------------------------------

const Cable usb2{"480 Mb/s", 4.8e8, 60};
// Each cable is a label, a rate in b/s and, as the 60 W charging cases show, the watts the cable
// carries.
const Cable gen1{"5 Gb/s", 5e9, 100};
const Cable tb4{"40 Gb/s", 4e10, 100};

// Watts are volts times amps, so supply(20, 5) is 100 W and supply(20, 3.25) is 65 W.
Supply supply(double v, double a) {
    return Supply{v, a, v * a};
}

// A port with power, display and dock facts added.
PortState with(PortState p, std::optional<Power> power, std::optional<Monitor> display = {},
               std::optional<Dock> dock = {}) {
    // Power, display and dock are replaced outright, so leaving an argument at its default clears
    // that fact.
    p.power = std::move(power);
    p.display = std::move(display);
    p.dock = std::move(dock);
    return p;
}

// The charger's best offer comes first and the contract in force second: here 100 W offered and 60
// W in force. An offer above the cable's watts gives the cable-limit verdict, while one within it
// or unknown gives none. The detail rounds the contract's watts half up, so 9 V at 0.5 A, which is
// 4.5 W, shows as 5 W.
const Power charger100{supply(20, 5), supply(20, 3)};

struct TextCase {
    const char* name;
    PortState p;
    const char* detailEn;
    const char* detailDe;
    const char* verdictEn; // nullptr: no verdict
    const char* verdictDe;
};

class Texts : public ::testing::TestWithParam<TextCase> {};

TEST_P(Texts, DetailAndVerdict) {
    const auto& c = GetParam();
    EXPECT_EQ(c.p.detail(), expect(c.detailEn, c.detailDe));
    // A null English verdict demands that verdict() give none.
    if (c.verdictEn)
        EXPECT_EQ(c.p.verdict(), expect(c.verdictEn, c.verdictDe));
    else
        EXPECT_FALSE(c.p.verdict());
}

// Storage shows its volumes joined by commas, then the 100 GB time. A "CIO" transport, a display
// on a DisplayPort transport and any data device all outrank charging. Without these, the detail
// shows charging at the contract's watts, then "Cable or power only" when a cable is known, else
// "No data device detected". For a slow disk, the verdict blames a USB 2 cable only when the disk
// runs at that cable's own 480 Mb/s. It says the cable can do more only above 1 Gb/s, and
// otherwise names the bottleneck.
INSTANTIATE_TEST_SUITE_P(
    Cases, Texts,
    ::testing::Values(
        TextCase{"SlowDiskTwoVolumesNoCable", port({dev("Disk", 4.8e8, {"Backup", "Photos"})}),
                 "Backup, Photos · 100 GB in about 42 min", "Backup, Photos · 100 GB ab 42 min",
                 "Bottleneck: cable, plug or device", "Bremse: Kabel, Stecker oder Gerät"},
        TextCase{"FastDisk", port({dev("SSD", 1e10, {"Fast"})}), "Fast · 100 GB in about 2 min",
                 "Fast · 100 GB ab 2 min", nullptr, nullptr},
        TextCase{"Keyboard", port({dev("Keyboard", 1.2e7)}), "Keyboard", "Keyboard", nullptr,
                 nullptr},
        TextCase{"ThunderboltBeatsCable", port({}, {"CIO"}, tb4), "Thunderbolt / USB4 connected",
                 "Thunderbolt / USB4 verbunden", nullptr, nullptr},
        TextCase{"CableOnly", port({}, {}, tb4), "Cable or power only · cable up to 40 Gb/s",
                 "Nur Kabel oder Strom · Kabel bis 40 Gb/s", nullptr, nullptr},
        TextCase{"Empty", PortState(1), "No data device detected", "Kein Datengerät erkannt",
                 nullptr, nullptr},
        TextCase{"Usb2CableUsb2Disk", port({dev("Stick", 4.8e8, {"S"})}, {}, usb2),
                 "S · 100 GB in about 42 min", "S · 100 GB ab 42 min", "This cable is USB 2 only",
                 "Das Kabel kann nur USB 2"},
        TextCase{"FastCableSlowDisk", port({dev("Stick", 4.8e8, {"S"})}, {}, gen1),
                 "S · 100 GB in about 42 min", "S · 100 GB ab 42 min",
                 "Cable can do more. Check plug or device",
                 "Kabel kann mehr. Stecker oder Gerät prüfen"},
        TextCase{"Usb2CableSlowerDisk", port({dev("Old", 1.2e7, {"Old"})}, {}, usb2),
                 "Old · 100 GB in about 26.5 h", "Old · 100 GB ab 26.5 h",
                 "Bottleneck: cable, plug or device", "Bremse: Kabel, Stecker oder Gerät"},
        // A cable of exactly 1 Gb/s is not "more": it falls to the bottleneck text.
        TextCase{"OneGigabitCable", port({dev("Old", 1.2e7, {"Old"})}, {}, Cable{"x", 1e9, 60}),
                 "Old · 100 GB in about 26.5 h", "Old · 100 GB ab 26.5 h",
                 "Bottleneck: cable, plug or device", "Bremse: Kabel, Stecker oder Gerät"},
        TextCase{"StorageAtOneGigabit", port({dev("Disk", 1e9, {"D"})}, {}, usb2),
                 "D · 100 GB in about 42 min", "D · 100 GB ab 42 min", nullptr, nullptr},
        // Power, displays and docks.
        TextCase{"ChargingWithoutCableIdentity",
                 with(port({}), Power{std::nullopt, supply(20, 3.25)}), "Charging at 65 W",
                 "Lädt mit 65 W", nullptr, nullptr},
        TextCase{"ChargerOffersMoreThanTheCable", with(port({}, {}, usb2), charger100),
                 "Charging at 60 W · cable up to 480 Mb/s", "Lädt mit 60 W · Kabel bis 480 Mb/s",
                 "Cable limits charging to 60 W", "Kabel begrenzt Laden auf 60 W"},
        TextCase{"OfferWithinTheCablesRating",
                 with(port({}, {}, usb2), Power{supply(20, 3), supply(20, 3)}),
                 "Charging at 60 W · cable up to 480 Mb/s", "Lädt mit 60 W · Kabel bis 480 Mb/s",
                 nullptr, nullptr},
        TextCase{"OfferUnknownNoVerdict",
                 with(port({}, {}, usb2), Power{std::nullopt, supply(5, 3)}),
                 "Charging at 15 W · cable up to 480 Mb/s", "Lädt mit 15 W · Kabel bis 480 Mb/s",
                 nullptr, nullptr},
        TextCase{"HalfWattRoundsUp", with(port({}), Power{std::nullopt, supply(9, 0.5)}),
                 "Charging at 5 W", "Lädt mit 5 W", nullptr, nullptr},
        // An offer alone (nothing negotiated) or a contract of no power says nothing new.
        TextCase{"OfferAloneIsNotCharging", with(port({}, {}, usb2), Power{supply(20, 5), {}}),
                 "Cable or power only · cable up to 480 Mb/s",
                 "Nur Kabel oder Strom · Kabel bis 480 Mb/s", nullptr, nullptr},
        TextCase{"ZeroWattContract", with(port({}), Power{supply(20, 5), supply(0, 0)}),
                 "No data device detected", "Kein Datengerät erkannt", nullptr, nullptr},
        TextCase{"DataDeviceBeatsCharging",
                 with(port({dev("Keyboard", 1.2e7)}, {}, usb2), charger100), "Keyboard", "Keyboard",
                 nullptr, nullptr},
        TextCase{"ThunderboltBeatsCharging", with(port({}, {"CIO"}, usb2), charger100),
                 "Thunderbolt / USB4 connected", "Thunderbolt / USB4 verbunden", nullptr, nullptr},
        TextCase{"MonitorThatChargesNamesTheDisplay",
                 with(port({}, {"DisplayPort"}, usb2), charger100, Monitor{"DELL U2723QE"}),
                 "Display: DELL U2723QE", "Bildschirm: DELL U2723QE",
                 "Cable limits charging to 60 W", "Kabel begrenzt Laden auf 60 W"},
        TextCase{"DisplayWithoutEdid", with(port({}, {"DisplayPort"}, gen1), {}, Monitor{}),
                 "Display connected", "Bildschirm verbunden", nullptr, nullptr},
        TextCase{"DockKeepsItsDetail",
                 with(port({}, {"CIO"}, tb4), {}, Monitor{"LG"}, Dock{"CalDigit", "TS4", 2, 2e10}),
                 "Thunderbolt / USB4 connected", "Thunderbolt / USB4 verbunden", nullptr, nullptr},
        TextCase{"DockWithDiskShowsVolumes",
                 with(port({dev("SSD", 1e10, {"Projects"})}, {"CIO"}, tb4), {}, Monitor{"LG"},
                      Dock{"CalDigit", "TS4", 2, 2e10}),
                 "Projects · 100 GB in about 2 min", "Projects · 100 GB ab 2 min", nullptr,
                 nullptr}),
    [](const auto& info) { return info.param.name; });

// ---- what holds a port back: approval, device policy, dropping, UAS -----------

Dock waiting(std::string uid = "c6030000-0070-740e-2387-a91e4c1c5207") {
    // A dock that has not been authorized yet, with a uid string; no case here passes its own uid.
    Dock d{"Lenovo", "ThinkPad Thunderbolt 3 Dock", 2, 2e10};
    d.authorized = false;
    d.uid = std::move(uid);
    return d;
}

// A device that the device policy has not authorized. It has no volumes, so it gets no time
// estimate.
Device blocked(const char* name, double bps) {
    Device d{name, bps, {}, 0x01000000};
    d.authorized = false;
    return d;
}

// A storage device flagged as running without UAS.
Device noUas(const char* name, double bps, std::vector<std::string> volumes) {
    Device d{name, bps, std::move(volumes), 0x01000000};
    d.noUas = true;
    return d;
}

// A port flagged as dropping its connection.
PortState dropping(PortState p) {
    p.dropping = true;
    return p;
}

// In these cases a dock waiting for approval comes first, then a blocked device anywhere on the
// port, then a dropping connection, then the slow-storage verdicts. The missing-UAS verdict comes
// last, and only for a device at 5 Gb/s or more. The detail is unaffected: a blocked device
// without volumes is just named, and a disk without UAS keeps its estimate.
INSTANTIATE_TEST_SUITE_P(
    HeldBack, Texts,
    ::testing::Values(
        // The dock waits: its detail stays, the verdict says why nothing works.
        TextCase{"DockWaitingForApproval",
                 with(port({}, {"CIO"}, tb4), {}, Monitor{"P27h-20"}, waiting()),
                 "Thunderbolt / USB4 connected", "Thunderbolt / USB4 verbunden",
                 "Waiting for approval", "Wartet auf Freigabe"},
        TextCase{"ApprovedDockSaysNothing",
                 with(port({}, {"CIO"}, tb4), {}, {}, Dock{"CalDigit", "TS3 Plus", 2, 2e10}),
                 "Thunderbolt / USB4 connected", "Thunderbolt / USB4 verbunden", nullptr, nullptr},
        // Approval comes before everything the rates would say.
        TextCase{"ApprovalBeatsSlowStorage",
                 with(port({dev("Stick", 4.8e8, {"S"})}, {"CIO"}, usb2), {}, {}, waiting()),
                 "S · 100 GB in about 42 min", "S · 100 GB ab 42 min", "Waiting for approval",
                 "Wartet auf Freigabe"},
        TextCase{"BlockedDeviceHasNoEstimate", port({blocked("Ultra Fit", 5e9)}), "Ultra Fit",
                 "Ultra Fit", "Blocked by the USB device policy",
                 "Von der USB-Geräterichtlinie gesperrt"},
        // A blocked device behind a hub still names the port's verdict, and
        // it beats the slow disk beside it.
        TextCase{"BlockedBesideSlowDisk",
                 port({dev("Stick", 4.8e8, {"S"}), blocked("Ultra Fit", 4.8e8)}, {}, usb2),
                 "S · 100 GB in about 42 min", "S · 100 GB ab 42 min",
                 "Blocked by the USB device policy", "Von der USB-Geräterichtlinie gesperrt"},
        TextCase{"ApprovalBeatsPolicy",
                 with(port({blocked("Ultra Fit", 5e9)}, {"CIO"}, tb4), {}, {}, waiting()),
                 "Ultra Fit", "Ultra Fit", "Waiting for approval", "Wartet auf Freigabe"},
        TextCase{"DroppingBeatsTheCable", dropping(port({dev("Stick", 4.8e8, {"S"})}, {}, usb2)),
                 "S · 100 GB in about 42 min", "S · 100 GB ab 42 min",
                 "Connection keeps dropping. Check the cable",
                 "Verbindung bricht immer wieder ab. Kabel prüfen"},
        TextCase{"PolicyBeatsDropping", dropping(port({blocked("Ultra Fit", 5e9)})), "Ultra Fit",
                 "Ultra Fit", "Blocked by the USB device policy",
                 "Von der USB-Geräterichtlinie gesperrt"},
        // Without UAS the estimate stays: the link is not the limit.
        TextCase{"FastDiskWithoutUas", port({noUas("RTL9210B-CG", 1e10, {"Scratch"})}),
                 "Scratch · 100 GB in about 2 min", "Scratch · 100 GB ab 2 min",
                 "Slow mode: runs without UAS", "Langsamer Modus: ohne UAS"},
        // A slow disk beside it is the bigger news.
        TextCase{
            "SlowDiskBeatsMissingUas",
            port({noUas("RTL9210B-CG", 1e10, {"Scratch"}), dev("Stick", 4.8e8, {"S"})}, {}, usb2),
            "S · 100 GB in about 42 min", "S · 100 GB ab 42 min", "This cable is USB 2 only",
            "Das Kabel kann nur USB 2"},
        // The flag means nothing below 5 Gb/s.
        TextCase{"NoUasFlagBelowFiveGigabit", port({noUas("Disk", 1e9, {"D"})}),
                 "D · 100 GB in about 42 min", "D · 100 GB ab 42 min", nullptr, nullptr},
        TextCase{"DroppingBeatsMissingUas",
                 dropping(port({noUas("RTL9210B-CG", 1e10, {"Scratch"})})),
                 "Scratch · 100 GB in about 2 min", "Scratch · 100 GB ab 2 min",
                 "Connection keeps dropping. Check the cable",
                 "Verbindung bricht immer wieder ab. Kabel prüfen"}),
    [](const auto& info) { return info.param.name; });

// ---- the device's own claim --------------------------------------------------

// A device with what its capability list claims (nothing: no list).
Device claiming(const char* name, double bps, std::optional<double> claim,
                std::vector<std::string> volumes = {}, std::uint32_t loc = 0x01000000,
                bool hub = false) {
    // claim stays nullopt when no rate is given, and hub marks the device as a hub. The hub cases
    // differ only in the fourth field, and that field decides whether the hub counts as in
    // between.
    Device d{name, bps, std::move(volumes), loc};
    d.claim = claim;
    d.hub = hub;
    return d;
}

// The port-wide flags that the claim cases set for a port without a SuperSpeed side and for
// DisplayPort on all four lanes.
PortState shaped(PortState p, bool usb2Only, bool dpOnly) {
    p.usb2Only = usb2Only;
    p.dpOnly = dpOnly;
    return p;
}

// A single volume name, which makes a device storage.
const std::vector<std::string> photos{"Photos"};

struct ClaimCase {
    const char* name;
    PortState p;
    const char* verdictEn; // nullptr: no verdict
    const char* verdictDe;
    bool dot; // the icon's dot: slow storage only
};

// A USB 3 hub appears as two devices. When both halves are up, its USB 2 half limits nothing. When
// only the USB 2 half is up, the hub itself is the device claiming more, so it gets a verdict but
// no dot.
class Claims : public ::testing::TestWithParam<ClaimCase> {};

TEST_P(Claims, RefineTheVerdict) {
    const auto& c = GetParam();
    // A null English verdict demands none. The text streamed after EXPECT_FALSE is evaluated only
    // when the check fails, that is, only when a verdict exists to dereference.
    if (c.verdictEn)
        EXPECT_EQ(c.p.verdict(), expect(c.verdictEn, c.verdictDe));
    else
        EXPECT_FALSE(c.p.verdict()) << *c.p.verdict();
    // anySlowStorage on a list of just this port gives the icon's dot, true only for storage
    // linked below 1 Gb/s.
    EXPECT_EQ(anySlowStorage({c.p}), c.dot);
}

// For a device linked at 480 Mb/s that claims more, an unknown cable makes the verdict say to
// check the cable. A cable above 1 Gb/s points to the plug instead, and a USB 2 cable wins
// outright. A USB 2 only port and a USB 2 hub in between each name themselves. Storage claiming
// just 480 Mb/s is USB 2 by itself, unless the cable is USB 2 too. With DisplayPort on all lanes,
// storage gets the plain rate verdicts. Neither a non-storage device claiming 480 Mb/s nor a
// device linked at 5 Gb/s is a finding.
INSTANTIATE_TEST_SUITE_P(
    Cases, Claims,
    ::testing::Values(
        ClaimCase{"StorageNoCableIdentity", port({claiming("SSD", 4.8e8, 5e9, photos)}),
                  "Device can do 5 Gb/s. Check the cable", "Gerät kann 5 Gb/s. Kabel prüfen", true},
        ClaimCase{"TenGigabitClaim", port({claiming("SSD", 4.8e8, 1e10, photos)}),
                  "Device can do 10 Gb/s. Check the cable", "Gerät kann 10 Gb/s. Kabel prüfen",
                  true},
        // A cable faster than the device but not above 1 Gb/s says nothing: check the cable.
        ClaimCase{"FullSpeedDeviceUsb2Cable", port({claiming("Old", 1.2e7, 5e9, photos)}, {}, usb2),
                  "Device can do 5 Gb/s. Check the cable", "Gerät kann 5 Gb/s. Kabel prüfen", true},
        ClaimCase{"FastCable", port({claiming("SSD", 4.8e8, 1e10, photos)}, {}, gen1),
                  "Cable and device can do more. Check the plug",
                  "Kabel und Gerät können mehr. Stecker prüfen", true},
        ClaimCase{"Usb2CableWinsOverTheClaim",
                  port({claiming("SSD", 4.8e8, 1e10, photos)}, {}, usb2),
                  "This cable is USB 2 only", "Das Kabel kann nur USB 2", true},
        ClaimCase{"PortWithoutSuperSpeedSide",
                  shaped(port({claiming("SSD", 4.8e8, 5e9, photos)}, {}, gen1), true, false),
                  "Device can do 5 Gb/s. This port is USB 2 only",
                  "Gerät kann 5 Gb/s. Der Anschluss kann nur USB 2", true},
        ClaimCase{"Usb2HubInBetween",
                  port({claiming("Hub", 4.8e8, std::nullopt, {}, 0x01000000, true),
                        claiming("SSD", 4.8e8, 5e9, photos, 0x01200000)}),
                  "Device can do 5 Gb/s. A USB 2 hub limits it",
                  "Gerät kann 5 Gb/s. Ein USB-2-Hub bremst es", true},
        // A hub on another branch of the same root port is not in between.
        ClaimCase{"Usb2HubOnAnotherBranch",
                  port({claiming("Hub", 4.8e8, std::nullopt, {}, 0x01100000, true),
                        claiming("SSD", 4.8e8, 5e9, photos, 0x01200000)}),
                  "Device can do 5 Gb/s. Check the cable", "Gerät kann 5 Gb/s. Kabel prüfen", true},
        // The USB 2 half of a USB 3 hub whose SuperSpeed half is up limits nothing.
        ClaimCase{"Usb3HubWithBothHalvesInBetween",
                  port({claiming("Hub", 4.8e8, 5e9, {}, 0x01000000, true),
                        claiming("Hub", 5e9, std::nullopt, {}, 0x02000000, true),
                        claiming("SSD", 4.8e8, 5e9, photos, 0x01300000)}),
                  "Device can do 5 Gb/s. Check the cable", "Gerät kann 5 Gb/s. Kabel prüfen", true},
        ClaimCase{
            "Usb3HubOnlyItsUsb2HalfUp", port({claiming("Hub", 4.8e8, 5e9, {}, 0x01000000, true)}),
            "Device can do 5 Gb/s. Check the cable", "Gerät kann 5 Gb/s. Kabel prüfen", false},
        ClaimCase{"Usb3HubBothHalvesUp",
                  port({claiming("Hub", 4.8e8, 5e9, {}, 0x01000000, true),
                        claiming("Hub", 5e9, std::nullopt, {}, 0x02000000, true)}),
                  nullptr, nullptr, false},
        ClaimCase{"NotStorageNoCableIdentity", port({claiming("Capture", 4.8e8, 1e10)}),
                  "Device can do 10 Gb/s. Check the cable", "Gerät kann 10 Gb/s. Kabel prüfen",
                  false},
        ClaimCase{"NotStorageUsb2Cable", port({claiming("Capture", 4.8e8, 5e9)}, {}, usb2),
                  "This cable is USB 2 only", "Das Kabel kann nur USB 2", false},
        ClaimCase{"NotStorageWithoutClaimUsb2Cable",
                  port({claiming("Mouse", 1.2e7, std::nullopt)}, {}, usb2), nullptr, nullptr,
                  false},
        ClaimCase{"KeyboardClaimingUsb2IsNoFinding", port({claiming("Keyboard", 1.2e7, 4.8e8)}),
                  nullptr, nullptr, false},
        ClaimCase{"StorageUsb2OnlyNoCable", port({claiming("Stick", 4.8e8, 4.8e8, photos)}),
                  "This device is USB 2 only", "Das Gerät kann nur USB 2", true},
        ClaimCase{"StorageUsb2OnlyFastCable",
                  port({claiming("Stick", 4.8e8, 4.8e8, photos)}, {}, gen1),
                  "This device is USB 2 only", "Das Gerät kann nur USB 2", true},
        ClaimCase{"StorageUsb2OnlyUsb2Cable",
                  port({claiming("Stick", 4.8e8, 4.8e8, photos)}, {}, usb2),
                  "This cable is USB 2 only", "Das Kabel kann nur USB 2", true},
        // DisplayPort on all four lanes: USB 2 by design, the verdict stays.
        ClaimCase{"DisplayPortPinCStorage",
                  shaped(port({claiming("SSD", 4.8e8, 5e9, photos)}), false, true),
                  "Bottleneck: cable, plug or device", "Bremse: Kabel, Stecker oder Gerät", true},
        ClaimCase{"DisplayPortPinCUsb2OnlyStorage",
                  shaped(port({claiming("Stick", 4.8e8, 4.8e8, photos)}, {}, gen1), false, true),
                  "Cable can do more. Check plug or device",
                  "Kabel kann mehr. Stecker oder Gerät prüfen", true},
        ClaimCase{"DisplayPortPinCNotStorage",
                  shaped(port({claiming("Hub", 4.8e8, 5e9, {}, 0x01000000, true)}), false, true),
                  nullptr, nullptr, false},
        ClaimCase{"LinkedAtSuperSpeed", port({claiming("SSD", 5e9, 1e10, photos)}), nullptr,
                  nullptr, false}),
    [](const auto& info) { return info.param.name; });

// ---- where verdicts meet: displays and charging -------------------------------

// A monitor offering DisplayPort: entered or not, with its hot-plug detect,
// the port's own DisplayPort ability and the connector's state.
PortState monitor(bool entered, std::optional<bool> hpd = true, std::optional<bool> portDp = {},
                  std::optional<Cable> cable = gen1, bool off = false) {
    // DisplayPort is listed as a transport only when the mode was entered. A monitor is attached
    // when the mode was entered or the monitor is switched off, so a switched-off monitor is known
    // even without the mode. dpOffered is true for every port made here.
    PortState p =
        port({}, entered ? std::vector<std::string>{"DisplayPort"} : std::vector<std::string>{},
             std::move(cable));
    p.dpOffered = true;
    p.hpd = hpd;
    p.abilities.displayPort = portDp;
    if (entered || off) p.display = Monitor{"DELL U2723QE", off};
    return p;
}

// A charger on a port of a notebook that takes `takes` watts, with its battery.
PortState charger(Power power, Battery battery, std::optional<double> takes = 100,
                  std::optional<Cable> cable = std::nullopt) {
    // A port with power and a battery, on a notebook that takes `takes` watts through it; the
    // cable defaults to unknown.
    PortState p = with(port({}, {}, std::move(cable)), std::move(power));
    p.battery = std::move(battery);
    p.abilities.chargeInW = takes;
    return p;
}

// 5 V at 3 A is 15 W and 20 V at 3.25 A is 65 W, each both offered and in force.
const Power phone15{supply(5, 3), supply(5, 3)};
const Power brick65{supply(20, 3.25), supply(20, 3.25)};

struct VerdictCase {
    const char* name;
    PortState p;
    const char* en; // nullptr: no verdict
    const char* de;
};

// A battery that is not charging, or is discharging, at or above its limit is held there: 83 %
// with a limit of 80 names 80 %, but "Full" at 100 % is not held. Otherwise, a discharging battery
// whose charger's best offer (or its contract, without offers) is below what the notebook takes is
// too weak: 15 W of 100 W, or 100 W of 140 W even over a 60 W cable. A charging battery or an
// unknown intake gives no such verdict. When neither holds, the cable's limit speaks.
class Verdicts : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(Verdicts, FirstThatHoldsWins) {
    const auto& c = GetParam();
    if (c.en)
        EXPECT_EQ(c.p.verdict(), expect(c.en, c.de));
    else
        EXPECT_EQ(c.p.verdict(), std::nullopt);
}

// A USB 2 cable without the mode entered blames the cable, before a port that lists no
// DisplayPort. Once the mode is entered, the cable is no reason. A port whose DisplayPort ability
// is unknown says nothing. With the mode entered, a hot-plug detect of false means the monitor
// does not answer, which comes before its being switched off.
INSTANTIATE_TEST_SUITE_P(
    Cases, Verdicts,
    ::testing::Values(
        // Displays.
        VerdictCase{"MonitorOnAndShowing", monitor(true), nullptr, nullptr},
        VerdictCase{"Usb2CableModeNotEntered", monitor(false, {}, {}, usb2),
                    "This cable cannot carry a display", "Dieses Kabel überträgt kein Bild"},
        // The cable's word comes before the port's.
        VerdictCase{"Usb2CableBeforePortWithoutDp", monitor(false, {}, false, usb2),
                    "This cable cannot carry a display", "Dieses Kabel überträgt kein Bild"},
        // Entered over an e-marked USB 2 cable (the marker is wrong): the cable is no reason.
        VerdictCase{"Usb2CableButEntered", monitor(true, true, {}, usb2), nullptr, nullptr},
        VerdictCase{"PortListsNoDp", monitor(false, {}, false), "This port cannot carry a display",
                    "Dieser Anschluss überträgt kein Bild"},
        // A port that lists no modes at all says nothing about DisplayPort.
        VerdictCase{"PortListsNothingNotEntered", monitor(false, {}, {}), nullptr, nullptr},
        VerdictCase{"NoHotPlugDetect", monitor(true, false, true),
                    "Monitor does not answer. Check its input and power",
                    "Monitor antwortet nicht. Eingang und Strom prüfen"},
        // Before Linux 6.3 there is no hot-plug detect file: no verdict.
        VerdictCase{"HotPlugDetectUnknown", monitor(true, std::nullopt), nullptr, nullptr},
        VerdictCase{"SwitchedOff", monitor(true, true, true, gen1, true),
                    "Monitor is off in display settings",
                    "Monitor ist in den Anzeigeeinstellungen aus"},
        VerdictCase{"NoHotPlugBeforeSwitchedOff", monitor(true, false, true, gen1, true),
                    "Monitor does not answer. Check its input and power",
                    "Monitor antwortet nicht. Eingang und Strom prüfen"},
        // Slow storage comes first (a dock's disk beside its monitor).
        VerdictCase{"StorageBeforeDisplay",
                    [] {
                        // The default cable is gen1, so the slow stick's "can do more" verdict
                        // comes out, ahead of the silent monitor.
                        PortState p = monitor(true, false);
                        p.devices = {dev("Stick", 4.8e8, {"S"})};
                        return p;
                    }(),
                    "Cable can do more. Check plug or device",
                    "Kabel kann mehr. Stecker oder Gerät prüfen"},
        // What holds the port back comes before everything (a waiting dock's
        // monitor that does not answer)...
        VerdictCase{"ApprovalBeforeDisplay",
                    [] {
                        // The waiting dock outranks the silent monitor on the same port.
                        PortState p = monitor(true, false);
                        p.dock = waiting();
                        return p;
                    }(),
                    "Waiting for approval", "Wartet auf Freigabe"},
        // ...and a fast disk without UAS before the dark monitor beside it.
        VerdictCase{"MissingUasBeforeDisplay",
                    [] {
                        // A 10 Gb/s disk without UAS outranks the silent monitor too.
                        PortState p = monitor(true, false);
                        p.devices = {noUas("RTL9210B-CG", 1e10, {"Scratch"})};
                        return p;
                    }(),
                    "Slow mode: runs without UAS", "Langsamer Modus: ohne UAS"},
        // Charging.
        VerdictCase{"ChargingStrong", charger(charger100, Battery{"Charging", 55, 80}), nullptr,
                    nullptr},
        VerdictCase{"HeldAtTheLimit", charger(brick65, Battery{"Not charging", 80, 80}),
                    "Charging held at 80 % by the charge limit",
                    "Laden bei 80 % angehalten (Ladegrenze)"},
        VerdictCase{"DischargingAboveTheLimit", charger(brick65, Battery{"Discharging", 83, 80}),
                    "Charging held at 80 % by the charge limit",
                    "Laden bei 80 % angehalten (Ladegrenze)"},
        VerdictCase{"NotChargingBelowTheLimit", charger(brick65, Battery{"Not charging", 60, 80}),
                    nullptr, nullptr},
        VerdictCase{"FullNotHeld", charger(brick65, Battery{"Full", 100, 100}), nullptr, nullptr},
        VerdictCase{"TooWeak", charger(phone15, Battery{"Discharging", 45, {}}),
                    "Charger too weak: 15 W of 100 W", "Netzteil zu schwach: 15 W von 100 W"},
        // The limit's verdict comes first.
        VerdictCase{"HeldBeforeTooWeak", charger(phone15, Battery{"Discharging", 90, 85}),
                    "Charging held at 85 % by the charge limit",
                    "Laden bei 85 % angehalten (Ladegrenze)"},
        // Without offers the contract in force stands for the charger's best.
        VerdictCase{"TooWeakWithoutOffers",
                    charger(Power{std::nullopt, supply(5, 3)}, Battery{"Discharging", 45, {}}),
                    "Charger too weak: 15 W of 100 W", "Netzteil zu schwach: 15 W von 100 W"},
        VerdictCase{"WeakButCharging", charger(phone15, Battery{"Charging", 45, {}}), nullptr,
                    nullptr},
        // What the notebook takes is unknown without the port's PD object.
        VerdictCase{"TakesUnknown", charger(phone15, Battery{"Discharging", 45, {}}, std::nullopt),
                    nullptr, nullptr},
        VerdictCase{
            "TooWeakBeforeTheCable",
            charger(Power{supply(20, 5), supply(5, 3)}, Battery{"Discharging", 45, {}}, 140, usb2),
            "Charger too weak: 100 W of 140 W", "Netzteil zu schwach: 100 W von 140 W"},
        // Neither holds: the cable's limit as before.
        VerdictCase{"CableLimitsWhileCharging",
                    charger(charger100, Battery{"Charging", 40, {}}, 100, usb2),
                    "Cable limits charging to 60 W", "Kabel begrenzt Laden auf 60 W"},
        VerdictCase{"NoBatteryCableLimits", with(port({}, {}, usb2), charger100),
                    "Cable limits charging to 60 W", "Kabel begrenzt Laden auf 60 W"},
        // A display verdict comes before a charging one (a monitor that charges).
        VerdictCase{"DisplayBeforeCharging",
                    [] {
                        // A silent monitor on a USB 2 cable, with charging held at its limit: the
                        // display verdict comes out, not the hold nor the cable's.
                        PortState p = monitor(true, false, true, usb2);
                        p.power = brick65;
                        p.battery = Battery{"Not charging", 80, 80};
                        return p;
                    }(),
                    "Monitor does not answer. Check its input and power",
                    "Monitor antwortet nicht. Eingang und Strom prüfen"},
        // The device's own claim comes last.
        VerdictCase{"ChargingBeforeTheClaim",
                    [] {
                        // A capture device claiming 10 Gb/s over a 480 Mb/s link would give a
                        // claim verdict, but the charge hold outranks it.
                        PortState p = charger(brick65, Battery{"Not charging", 80, 80});
                        Device d = dev("Capture", 4.8e8);
                        d.claim = 1e10;
                        p.devices = {d};
                        return p;
                    }(),
                    "Charging held at 80 % by the charge limit",
                    "Laden bei 80 % angehalten (Ladegrenze)"}),
    [](const auto& info) { return info.param.name; });

// ---- what a port can do ------------------------------------------------------

struct AbilityCase {
    // As the Everything case reads, the fields are DisplayPort, Thunderbolt, USB4, watts taken and
    // watts given, each of which may be unknown.
    const char* name;
    Abilities a;
    const char* en;
    const char* de;
};

class AbilityTexts : public ::testing::TestWithParam<AbilityCase> {};

// text() lists true flags and positive watts joined by " · ", rounding half up, so 65.2 W gives 65
// and 7.5 W gives 8. A known false and 0 W are left out. known() must be true when any field is
// set, even to false or 0, which the second check ties to inequality with a default Abilities.
TEST_P(AbilityTexts, ListWhatThePortCanDo) {
    const auto& c = GetParam();
    EXPECT_EQ(c.a.text(), expect(c.en, c.de));
    EXPECT_EQ(c.a.known(), c.a != Abilities{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AbilityTexts,
    ::testing::Values(
        AbilityCase{"Everything", Abilities{true, true, true, 100, 15},
                    "DisplayPort · Thunderbolt · USB4 · takes up to 100 W · gives 15 W",
                    "DisplayPort · Thunderbolt · USB4 · nimmt bis 100 W · gibt 15 W"},
        AbilityCase{"Nothing", Abilities{}, "", ""},
        // A known "no" is not listed.
        AbilityCase{"NoDisplayPortNoThunderbolt", Abilities{false, false, {}, {}, {}}, "", ""},
        AbilityCase{"PowerOnly", Abilities{{}, {}, {}, 65.2, {}}, "takes up to 65 W",
                    "nimmt bis 65 W"},
        AbilityCase{"GivesOnly", Abilities{{}, {}, {}, {}, 7.5}, "gives 8 W", "gibt 8 W"},
        AbilityCase{"ZeroWattsSaysNothing", Abilities{true, {}, {}, 0, {}}, "DisplayPort",
                    "DisplayPort"}),
    [](const auto& info) { return info.param.name; });

} // namespace
