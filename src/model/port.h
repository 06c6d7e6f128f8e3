#pragma once
// Value records of one USB-C port, its cable's declared identity and the USB
// devices behind it, with the descriptions derived from them. Records are
// snapshots: a scan makes new ones, nothing patches them, and none holds a
// handle to hardware.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a cable's identity chip (e-marker) declares.
struct Cable {
    std::string speed; // "480 Mb/s", "5 Gb/s", "10 Gb/s (USB4: 20)", "40 Gb/s", "80 Gb/s"
    double bps = 0;    // the same rate in bits per second
    std::int64_t watts = 0;
    std::string pd = {}; // the USB PD revision the cable speaks ("2.0", "3.0"); empty when unknown
};

// One USB device reached through a port.
struct Device {
    std::string name;                 // product name, or "USB device" / "USB-Gerät"
    double bps = 0;                   // link rate in bits per second
    std::vector<std::string> volumes; // mounted volume names, no duplicates
    std::uint32_t loc = 0;            // USB location identifier; top byte = host port
    // Where known: the USB vendor and product ids, the USB version the device
    // itself declares ("3.20"), the mount point of each volume (same order).
    // Reports show them; equality and every description ignore them.
    std::optional<std::uint16_t> vendor = {};
    std::optional<std::uint16_t> product = {};
    std::string usb = {};
    std::vector<std::string> mounts = {};
    // The top rate the device claims in its own capability list (kernel 6.9
    // and later): 5e9 or 10e9, or 480e6 when it claims no SuperSpeed at all.
    // Absent where the kernel gives no list or the list does not decode.
    std::optional<double> claim = {};
    // The device is a hub (its downstream devices are listed beside it).
    bool hub = false;
    // False while a device policy keeps the device out (its `authorized`
    // reads 0): enumerated, but not configured, so it has no volumes.
    bool authorized = true;
    // Storage at 5 Gb/s or faster that offers UAS but runs on the old
    // Bulk-Only driver.
    bool noUas = false;

    // Names compare under Unicode canonical equivalence; a NaN rate never
    // equals anything; volumes compare in order.
    friend bool operator==(const Device& a, const Device& b);
};

// Power, display and dock facts: plain data, each absent when the kernel does
// not say. Units are plain SI (volts, amperes, watts, bits per second).

// One supply level: a charger's offer or the contract in force.
struct Supply {
    double volts = 0;
    double amps = 0;  // for a battery offer: its power divided by its top voltage
    double watts = 0; // volts x amps, or a battery offer's own power limit
    friend bool operator==(const Supply&, const Supply&) = default;
};

// What a power source partner delivers to this machine.
struct Power {
    std::optional<Supply> offer; // the charger's top source capability (largest V x I)
    std::optional<Supply> now;   // what is negotiated now (PD contract, or 5 V x Type-C current)
    friend bool operator==(const Power&, const Power&) = default;
};

// A display on the port (DisplayPort alternate mode or a connected DRM connector).
struct Monitor {
    std::string name; // EDID monitor name, else "DEL A0F1"; empty without a readable EDID
    // The connector is connected but switched off (its `enabled` reads
    // "disabled"): the desktop's display settings turned it off.
    bool off = false;
    friend bool operator==(const Monitor&, const Monitor&) = default;
};

// What the port itself can do, whatever is plugged in: from its own
// alternate modes, the USB4 port tied to it and its own USB PD object. Each
// is absent where the kernel does not say (no port modes listed, no USB4
// port, no PD object): unknown, never "no".
struct Abilities {
    std::optional<bool> displayPort = {}; // a port mode with SVID ff01
    std::optional<bool> thunderbolt = {}; // a port mode with SVID 8087
    std::optional<bool> usb4 = {};        // a USB4 port is tied to it
    std::optional<double> chargeInW = {}; // its largest sink capability: what the notebook takes
    std::optional<double> powerOutW = {}; // its largest source capability: what it gives
    bool known() const { return displayPort || thunderbolt || usb4 || chargeInW || powerOutW; }
    // What it can do, joined by " · " ("DisplayPort · USB4 · takes up to
    // 100 W · gives 15 W"); empty when nothing it can do is known.
    std::string text() const;
    friend bool operator==(const Abilities&, const Abilities&) = default;
};

// The notebook's battery, as the charging verdicts read it.
struct Battery {
    std::string status; // "Charging", "Discharging", "Not charging", "Full", "Unknown"
    std::optional<int> capacity = {}; // percent
    std::optional<int> limit = {};    // where a charge limit stops charging, percent
    friend bool operator==(const Battery&, const Battery&) = default;
};

// The USB4 / Thunderbolt router right behind the port.
struct Dock {
    std::string vendor; // vendor name from the device ROM; may be empty
    std::string name;   // device name; may be empty
    int lanes = 0;      // lanes in use (1, 2; 0 when unknown)
    double laneBps = 0; // link rate per lane in bits per second (0 when unknown)
    double bps() const { return lanes * laneBps; }
    // False while the dock waits for a user's approval; `uid` is the name
    // the system's Thunderbolt service knows it by (empty when unknown).
    bool authorized = true;
    std::string uid = {};
    friend bool operator==(const Dock&, const Dock&) = default;
};

struct PortState;

// True when an active port has storage on a slow link: the state the tray
// icon's dot shows.
bool anySlowStorage(const std::vector<PortState>& ports);

struct PortState {
    std::int64_t number;
    bool active = false;
    std::string uuid;     // identifier of the current connection; new one = new connection
    std::string location; // lower-case words joined by "-", e.g. "left-back"; may be empty
    std::vector<std::string> transports; // "CIO" marks a Thunderbolt / USB4 link
    std::optional<Cable> cable;
    std::vector<Device> devices;
    std::optional<Power> power;     // only when the partner is a power source
    std::optional<Monitor> display; // only when a display is attached
    std::optional<Dock> dock;       // only behind a USB4 / Thunderbolt link
    // The connector has no SuperSpeed side: no USB 3 root port is tied to it.
    bool usb2Only = false;
    // DisplayPort alternate mode is active with pin assignment C or E: all
    // four high-speed lanes carry DisplayPort, so USB runs at USB 2 by design.
    bool dpOnly = false;
    // Built from the USB root-hub ports because the machine's Type-C class
    // has no port: there is no cable identity, partner or power.
    bool fromUsb = false;
    // The connector is known to be USB-C (always on a Type-C class port; on
    // one from the USB side only where a USB4 port proves it).
    bool usbC = true;
    // The connection has dropped again and again of late: set by a watcher
    // that keeps the port's history (changes/history.h), never by one scan.
    bool dropping = false;
    // What the port can do, empty ports too.
    Abilities abilities;
    // The partner offers DisplayPort (a partner alternate mode with SVID
    // ff01), entered or not.
    bool dpOffered = false;
    // The entered DisplayPort mode's hot-plug detect: false when the monitor
    // does not assert it. Absent without an entered mode, and before Linux 6.3.
    std::optional<bool> hpd;
    // The battery, on a port with a charger (the partner's offers or a
    // supply in force); absent without a battery.
    std::optional<Battery> battery;

    explicit PortState(std::int64_t number, bool active = false, std::string uuid = {},
                       std::string location = {}, std::vector<std::string> transports = {},
                       std::optional<Cable> cable = std::nullopt, std::vector<Device> devices = {});

    // Derived descriptions, computed afresh on every call from the fields and
    // the language flag.
    std::string place() const;
    bool isThunderbolt() const;
    std::optional<Device> main() const;
    bool slowStorage() const;
    std::optional<std::string> speedText() const;
    std::string detail() const;
    // The port's one verdict: the first that holds in the order of
    // `verdictOrder` (port.cpp), where every verdict is listed.
    std::optional<std::string> verdict() const;
    // The verdicts of each kind, absent where that kind has nothing to say.
    std::optional<std::string> holdVerdict() const;
    std::optional<std::string> storageVerdict() const;
    std::optional<std::string> uasVerdict() const;
    std::optional<std::string> displayVerdict() const;
    std::optional<std::string> chargingVerdict() const;
    std::optional<std::string> claimVerdict() const;
    // The device links at 480 Mb/s or slower but claims SuperSpeed, where
    // USB 2 is not by design (see dpOnly; the USB 2 half of a USB 3 hub whose
    // SuperSpeed half is up).
    bool claimsMore(const Device& d) const;
    // A hub between the root port and `d` links at 480 Mb/s or slower and
    // has no SuperSpeed half on this port.
    bool usb2HubAbove(const Device& d) const;
    // Another hub on this port at SuperSpeed at the same place as `hub`: the
    // two halves of one USB 3 hub.
    bool superSpeedTwin(const Device& hub) const;
    // Whole watts charged now, when a supply is negotiated and the port has
    // no data device and no Thunderbolt link.
    std::optional<std::int64_t> chargingWatts() const;

    static std::string fmt(double bps);
    static double realMBs(double bps);
    static std::string copyTime(double bps);
    // Watts rounded to whole numbers; nothing for zero, negative or not finite.
    static std::optional<std::int64_t> wholeWatts(double watts);
    // Volts or amperes with at most two decimals, trailing zeros dropped ("20", "3.25").
    static std::string quantity(double v);
};
