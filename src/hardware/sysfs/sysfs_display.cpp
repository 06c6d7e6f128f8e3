// The sysfs registry's displays: a connected DRM connector that a Type-C port
// links to ("drm_connector"), or that links to the port ("typec_connector"),
// presented as "IODisplayConnect" with its EDID and whether it is enabled.
#include "hardware/sysfs/sysfs_registry.h"

#include "hardware/names.h"
#include "hardware/sysfs/sysfs_util.h"

namespace reg {

using namespace sysfs_detail;

void SysfsRegistry::loadDisplays() {
    if (displays_) return;
    displays_.emplace();
    loadTypec();
    for (int p : *ports_) {
        const auto conn = subdir(entries_[p].path, sysfs::DrmConnector);
        if (!conn || read(*conn, sysfs::Status) != sysfs::Connected) continue;
        const int before = int(entries_.size());
        const int id = add(Kind::Display, std::string(baseName(*conn)), *conn);
        if (id < before) continue;
        entries_[id].port = entries_[p].port;
        displays_->push_back(id);
    }
    // The link from the connector's side, for a port that has none of its own.
    const auto drm = dir(sysfs::DrmClass);
    if (!drm) return;
    for (const auto& name : list(*drm)) {
        const auto conn = subdir(*drm, name);
        const auto port = conn ? subdir(*conn, sysfs::TypecConnector) : std::nullopt;
        if (!port || read(*conn, sysfs::Status) != sysfs::Connected) continue;
        for (int p : *ports_) {
            if (entries_[p].path != *port) continue;
            const int before = int(entries_.size());
            const int id = add(Kind::Display, std::string(baseName(*conn)), *conn);
            if (id < before) break; // already found from the port's side
            entries_[id].port = entries_[p].port;
            displays_->push_back(id);
            break;
        }
    }
}

std::optional<Value> SysfsRegistry::displayProperty(int e, std::string_view key) {
    const Entry& en = entries_[e];
    if (key == names::ParentPortNumber) return Value::integer(std::int64_t(en.port) + 1);
    if (key == names::DisplayEnabled) {
        const auto enabled = read(en.path, sysfs::Enabled);
        if (enabled == sysfs::Enabled) return Value(true);
        if (enabled == sysfs::Disabled) return Value(false);
        return std::nullopt;
    }
    if (key != names::Edid) return std::nullopt;
    const auto edid = read(en.path, sysfs::Edid, true);
    if (!edid) return std::nullopt;
    return Value(Bytes(edid->begin(), edid->end()));
}

} // namespace reg
