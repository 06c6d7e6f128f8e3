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

    // Names compare under Unicode canonical equivalence; a NaN rate never
    // equals anything; volumes compare in order.
    friend bool operator==(const Device& a, const Device& b);
};

struct PortState {
    std::int64_t number;
    bool active = false;
    std::string uuid;     // identifier of the current connection; new one = new connection
    std::string location; // lower-case words joined by "-", e.g. "left-back"; may be empty
    std::vector<std::string> transports; // "CIO" marks a Thunderbolt / USB4 link
    std::optional<Cable> cable;
    std::vector<Device> devices;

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
    std::optional<std::string> verdict() const;

    static std::string fmt(double bps);
    static double realMBs(double bps);
    static std::string copyTime(double bps);
};
