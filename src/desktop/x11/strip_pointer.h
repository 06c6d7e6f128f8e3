#pragma once
// The pointer on Xwayland (GNOME). The X server sees the pointer only while it
// is over one of its own windows, and XInput2 raw motion stays silent over
// native Wayland windows. So beside each active port's edge a transparent
// override-redirect InputOutput window, one point wide, stands guard:
// entering or leaving it is a movement. (An InputOnly window would get no
// events: Xwayland makes no Wayland surface for it.) The position is the X
// server's while the pointer is over any X window (a strip, an interactive
// card), and far off every screen while it is elsewhere: from the moment a
// window of ours says the pointer left it for no X window, whatever position
// the server still reports.
//
// Implements: PointerSource (overlay/pointer.h). Needs the xcb platform; elsewhere
// watch() reports false and no strips are made.

#include "overlay/pointer.h"

#include <QAbstractNativeEventFilter>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace strips {

// A position no screen holds and no edge marker contains.
inline constexpr geom::Point away{-1e6, -1e6};

// What the X server says about the pointer.
struct Seen {
    bool overX = false;               // one of its windows has the pointer
    std::optional<std::size_t> strip; // the index of the strip window it is in
    geom::Point at;                   // its position, global coordinates
};

// The position to report: inside the strip's band while the pointer is in a
// strip (its window may be a pixel wider than the band after rounding), the
// X server's own over any other X window, `away` over anything else.
geom::Point pos(const Seen& seen, const std::vector<geom::Rect>& bands);

// Whether one of the program's windows has the pointer, from the crossing and
// motion events the X server sends them. Once the pointer has gone to no X
// window at all (a Wayland window has it), Xwayland keeps its last position:
// when a card is then hidden, the server finds the strip beneath that stale
// position and sends it an entry, though the pointer never came back. Such an
// entry, at exactly the position where the pointer went away, is not taken as
// a return; an entry or motion anywhere else is. A real return into that
// strip brings no event at all (the server thinks the pointer is there
// already), only a new position: while the stale position sits in one of our
// windows, `watching` asks the caller to sample the position.
class Crossings {
public:
    struct At {
        int x = 0, y = 0; // root window pixels
        friend bool operator==(const At&, const At&) = default;
    };
    // `toRoot`: the pointer went from the window to the bare root window,
    // which under Xwayland means to no X window.
    void left(bool toRoot, At at);
    void entered(At at);
    // A motion event, or the position sampled while `watching`.
    void moved(At at);
    bool inside() const { return inside_; }
    bool watching() const { return stale_; }

private:
    bool inside_ = false;
    bool stale_ = false;     // the server put its stale position in a window of ours
    std::optional<At> gone_; // where the pointer went to no X window
};

} // namespace strips

class StripWindow;

class StripPointer : public PointerSource, private QAbstractNativeEventFilter {
public:
    StripPointer();
    ~StripPointer() override;

    geom::Point pos() const override;
    bool watch(std::function<void()> moved) override;
    void arm(const std::vector<geom::Rect>& bands) override;

private:
    // Crossing and motion events of every window of the program: strips and
    // cards alike.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

    // Samples the position while the crossings ask for it.
    void sample();

    bool installed_ = false;
    strips::Crossings crossings_;
    QTimer sampler_;
    std::function<void()> moved_;
    std::vector<geom::Rect> bands_;
    std::vector<std::unique_ptr<StripWindow>> windows_; // one per band, same order
};
