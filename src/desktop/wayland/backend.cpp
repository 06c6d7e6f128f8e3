#include "desktop/wayland/backend.h"

#include "desktop/wayland/connection.h"
#include "desktop/wayland/strips.h"
#include "desktop/wayland/windows.h"

namespace wayland {

namespace {

// The outputs, as the connection knows them; none once it is lost, so no
// card is placed any more.
class Screens : public ScreenSource {
public:
    explicit Screens(const Connection& c) : c_(c) {}
    geom::Screens screens() const override { return c_.alive() ? c_.screens() : geom::Screens{}; }

private:
    const Connection& c_;
};

} // namespace

Backend::~Backend() {
    // Everything over the connection goes before it.
    pointer.reset();
    windows.reset();
    screens.reset();
}

std::unique_ptr<Backend> open() {
    auto c = Connection::open();
    if (!c) return nullptr;
    auto b = std::make_unique<Backend>();
    b->screens = std::make_unique<Screens>(*c);
    b->windows = std::make_unique<Windows>(*c);
    b->pointer = std::make_unique<Strips>(*c);
    b->connection = std::move(c);
    return b;
}

} // namespace wayland
