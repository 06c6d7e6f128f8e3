#pragma once
// Hardware discovery: the USB-C ports, their cables' identity, the USB devices
// behind them and the devices' mounted volumes, read afresh from a registry on
// every call. Stateless.

#include "hardware/mount_paths.h"
#include "hardware/registry.h"
#include "model/port.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Hardware {

using MountMap = std::map<std::string, std::string, std::less<>>;

// Whether a scan reads each USB device's vendor and product ids and USB
// version, which only the JSON report shows: three more files per device.
enum class Ids { Read, Skip };

// The current USB-C ports, ascending by number. The machine's own registry
// is picked by Hardware::scan() (hardware/sysfs/machine.h).
std::vector<PortState> scan(reg::Registry& r, Ids ids = Ids::Read);

// Calls `action` once per entry of class `cls`, in iteration order, releasing
// each entry after its action; nothing when matching fails.
void each(reg::Registry& r, std::string_view cls,
          const std::function<void(const reg::Handle&)>& action);

// The entry's own property, or nothing.
std::optional<reg::Value> prop(reg::Registry& r, const reg::Handle& entry, std::string_view key);

// What a port entry says it can do itself (model/port.h).
Abilities abilities(reg::Registry& r, const reg::Handle& port);

// The port's position ("left-back"), lower case; empty when unknown.
std::string location(reg::Registry& r, const reg::Handle& entry);

// Device name -> volume name for mounts below the volume roots.
MountMap mounts(const std::vector<reg::MountRecord>& table);
MountMap mounts(reg::Registry& r);

// The volume names of the media below a USB device entry (not below another
// USB device), depth first, each once.
std::vector<std::string> volumes(reg::Registry& r, const reg::Handle& device, const MountMap& map);

// Decodes a cable plug's Discover Identity VDOs (element 3 = cable VDO) for
// product type 3 (passive) or 4 (active). `pdRevision` is the cable's USB PD
// revision text ("2.0", "3.0") when known.
std::optional<Cable> decode(const std::vector<reg::Bytes>& vdos, std::int64_t type,
                            std::string_view pdRevision = {});

// One USB PD power data object of a source (Fixed, EPR fixed, Variable,
// Battery, SPR PPS, SPR AVS, EPR AVS); nothing for a reserved kind or one
// that offers no power.
std::optional<Supply> pdo(std::uint32_t word);
// The largest offer among PDO words (4 bytes each, little-endian).
std::optional<Supply> topOffer(const std::vector<reg::Bytes>& words);

// The monitor's name from an EDID: the base block's display product name
// (ended at the first byte that is not text, joined when it runs on into a
// second descriptor), else a name in a CTA-861 or DisplayID extension, else
// "<manufacturer ID> <product code in hex>"; nothing for a short block, a
// wrong header or checksum, or an unreadable manufacturer.
std::optional<std::string> edidName(const reg::Bytes& edid);

// The top data rate a USB device claims in its Binary Object Store (the
// bos_descriptors file): 10e9 or 5e9 bits per second, or 480e6 when it
// decodes and claims no SuperSpeed ("USB 2 only"). Nothing for a store
// that is short, inconsistent or malformed.
std::optional<double> bosClaim(const reg::Bytes& bos);

// Whether a USB device's raw descriptor list (the `descriptors` file)
// offers a UAS interface setting (mass storage, SCSI, protocol 0x62) in any
// configuration; nothing for a list that is truncated, loops or lacks its
// device descriptor.
std::optional<bool> uasSetting(const reg::Bytes& raw);

// The directory below which every platform file is read: $PLUGSCOPE_ROOT when
// set and not empty, else "/".
std::string root();

} // namespace Hardware
