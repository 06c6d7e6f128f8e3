#include "desktop/x11/xi_pointer.h"

#include "screens/qt/qt_screens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>

namespace {
inline constexpr const char* xcbEventType = "xcb_generic_event_t";
}

XiPointer::~XiPointer() {
    if (installed_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

geom::Point XiPointer::pos() const {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return {};
    // A point is a 1 x 1 rectangle's corner: its y-up position is the
    // rectangle's top edge.
    const geom::Rect r =
        QtScreens::toGlobal(QRect(QCursor::pos(), QSize(1, 1)), primary->geometry());
    return {r.x, r.y + 1};
}

bool XiPointer::watch(std::function<void()> moved) {
    auto* app = qGuiApp;
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return false;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_input_id);
    if (!ext || !ext->present) return false;
    // Announce XI 2 on this connection. The platform plugin shares it and may
    // have announced a later minor version already, which the server then
    // keeps (asking for a lower one is refused): the selection below is the
    // real test.
    xcb_generic_error_t* err = nullptr;
    std::free(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), &err));
    std::free(err);
    opcode_ = ext->major_opcode;

    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_MOTION};
    bool any = false;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it)) {
        xcb_generic_error_t* e = xcb_request_check(
            c, xcb_input_xi_select_events_checked(c, it.data->root, 1, &mask.head));
        any = any || !e;
        std::free(e);
    }
    if (!any) return false;
    moved_ = std::move(moved);
    app->installNativeEventFilter(this);
    installed_ = true;
    return true;
}

bool XiPointer::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != xcbEventType) return false;
    const auto* ev = static_cast<const xcb_generic_event_t*>(message);
    if ((ev->response_type & 0x7f) != XCB_GE_GENERIC) return false;
    const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(ev);
    if (ge->extension == opcode_ && ge->event_type == XCB_INPUT_RAW_MOTION && moved_) moved_();
    return false; // others may want it too
}
