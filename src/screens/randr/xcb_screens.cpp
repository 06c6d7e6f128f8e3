/*
 * Reads the X server's RandR monitors and its Xft.dpi resource over one xcb connection and turns
 * them into screens laid out the way Qt lays them out. screens() sends the extension, resource and
 * version requests before awaiting any answer, parses the DPI with xftDpi(), and collects the
 * monitors and their names. It then hands them to fromMonitors(), which orders, scales and flips
 * the frames. Replies are owned by Reply, which frees them, and the connection by Disconnect.
 */
#include "screens/randr/xcb_screens.h"

#include "screens/randr/names.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

// Walks the setup's root screens to index n, the default screen number from xcb_connect; an index
// past the end gives null.
xcb_screen_t* nthScreen(xcb_connection_t* c, int n) {
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (; it.rem; --n, xcb_screen_next(&it))
        if (n == 0) return it.data;
    return nullptr;
}

// What Qt's screens report under a scale factor: the position kept, the size
// multiplied by the inverse factor and rounded to whole points, half up.
geom::Rect scaled(const XcbScreens::Monitor& m, double factor) {
    // Adding 0.5 and truncating rounds half up for the non-negative sizes. E.g. Xft.dpi 144 gives
    // factor 1.5, so a 2880 x 1800 monitor at (2880, 0) becomes 1920 x 1200 and stays at (2880,
    // 0).
    const double inverse = 1.0 / factor;
    auto round = [](double v) { return double(static_cast<long long>(v + 0.5)); };
    return geom::Rect{double(m.x), double(m.y), round(m.w * inverse), round(m.h * inverse)};
}

} // namespace

// Only lines that begin exactly with the key count, and the value must be a whole integer after
// trimming, e.g. "Xft.dpi:\t192\r" gives 192, while "Xft.dpi: 96dpi" is skipped because text
// follows the number.
int XcbScreens::xftDpi(std::string_view resources) {
    // xrdb writes each resource as "name:\tvalue" on a line of its own.
    constexpr std::string_view key = x11::xftDpiResource;
    int dpi = 0;
    std::size_t start = 0;
    while (start < resources.size()) {
        std::size_t end = resources.find('\n', start);
        if (end == std::string_view::npos) end = resources.size();
        std::string_view line = resources.substr(start, end - start);
        // start moves past the newline before any continue, so every pass advances and the loop
        // ends.
        start = end + 1;
        if (!line.starts_with(key)) continue;
        line.remove_prefix(key.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.remove_suffix(1);
        int value = 0;
        const auto [end2, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
        // The last valid line wins, as in a resource database.
        if (ec == std::errc() && end2 == line.data() + line.size()) dpi = value;
    }
    return dpi;
}

geom::Screens XcbScreens::fromMonitors(const std::vector<Monitor>& monitors, int dpi,
                                       std::uint32_t rootW, std::uint32_t rootH) {
    // E.g. dpi 120 gives factor 1.25; a dpi of 0 or less gives 1.
    const double factor = dpi > 0 ? double(dpi) / 96.0 : 1.0;
    // X's y-down frames, the primary first.
    std::vector<Monitor> order;
    const auto primary =
        std::find_if(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.primary; });
    if (primary != monitors.end()) order.push_back(*primary);
    for (auto it = monitors.begin(); it != monitors.end(); ++it)
        if (it != primary) order.push_back(*it);
    // With no monitor, one unnamed primary screen covers the root window, so the list is never
    // empty and main 0 is always valid.
    if (order.empty()) order.push_back(Monitor{"", 0, 0, rootW, rootH, true});

    // Global coordinates: origin at the primary's bottom-left, y up.
    const geom::Rect p = scaled(order[0], factor);
    // The primary's scaled bottom edge is the reference for y. E.g. a 1920 x 1080 primary at (0,
    // 0) and a monitor 1440 high at (1920, 0), factor 1, give that monitor global y 1080 - 1440 =
    // -360.
    const double bottom = p.y + p.h;
    geom::Screens out;
    out.main = 0;
    for (const Monitor& m : order) {
        const geom::Rect r = scaled(m, factor);
        out.list.push_back(geom::Screen{m.name,
                                        geom::Rect{r.x - p.x, bottom - (r.y + r.h), r.w, r.h},
                                        geom::builtInName(m.name)});
    }
    return out;
}

geom::Screens XcbScreens::screens() const {
    int number = 0;
    std::unique_ptr<xcb_connection_t, Disconnect> conn(xcb_connect(nullptr, &number));
    xcb_connection_t* c = conn.get();
    // Both a null and an errored connection give an empty list; the unique_ptr disconnects on
    // every return.
    if (!c || xcb_connection_has_error(c)) return {};
    const xcb_screen_t* screen = nthScreen(c, number);
    if (!screen) return {};
    const xcb_window_t root = screen->root;

    // The extension query and the resources go out before either answer is
    // awaited.
    xcb_prefetch_extension_data(c, &xcb_randr_id);
    const auto resourcesCookie = xcb_get_property(c, false, root, XCB_ATOM_RESOURCE_MANAGER,
                                                  XCB_ATOM_STRING, 0, x11::maxResourceWords);
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    const bool hasRandr = randr && randr->present;
    xcb_randr_query_version_cookie_t versionCookie{};
    if (hasRandr) versionCookie = xcb_randr_query_version(c, 1, 5);

    int dpi = 0;
    // Only 8-bit property data is read as text; any other reply leaves dpi at 0.
    if (Reply<xcb_get_property_reply_t> r{xcb_get_property_reply(c, resourcesCookie, nullptr)};
        r && r->format == 8)
        dpi = xftDpi(std::string_view(static_cast<const char*>(xcb_get_property_value(r.get())),
                                      std::size_t(xcb_get_property_value_length(r.get()))));

    std::vector<Monitor> monitors;
    if (hasRandr) {
        Reply<xcb_randr_query_version_reply_t> version{
            xcb_randr_query_version_reply(c, versionCookie, nullptr)};
        const bool has15 = version && (version->major_version > 1 || (version->major_version == 1 &&
                                                                      version->minor_version >= 5));
        if (has15) {
            Reply<xcb_randr_get_monitors_reply_t> list{
                xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr)};
            if (list) {
                // One name request per monitor, all sent before the first reply is awaited, in the
                // same order, so names[i] belongs to monitors[i]; a failed lookup leaves that name
                // empty.
                std::vector<xcb_get_atom_name_cookie_t> names;
                for (auto it = xcb_randr_get_monitors_monitors_iterator(list.get()); it.rem;
                     xcb_randr_monitor_info_next(&it)) {
                    const xcb_randr_monitor_info_t* m = it.data;
                    monitors.push_back(
                        Monitor{"", m->x, m->y, m->width, m->height, m->primary != 0});
                    names.push_back(xcb_get_atom_name(c, m->name));
                }
                for (std::size_t i = 0; i < names.size(); ++i)
                    if (Reply<xcb_get_atom_name_reply_t> n{
                            xcb_get_atom_name_reply(c, names[i], nullptr)})
                        monitors[i].name.assign(
                            xcb_get_atom_name_name(n.get()),
                            std::size_t(xcb_get_atom_name_name_length(n.get())));
            }
        }
    }
    // A connection error in any of the exchanges discards everything gathered.
    if (xcb_connection_has_error(c)) return {};
    return fromMonitors(monitors, dpi, screen->width_in_pixels, screen->height_in_pixels);
}
