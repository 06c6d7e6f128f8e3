#pragma once
// The global pointer on X11: XInput2 raw motion events selected on the root
// window report every movement, wherever it goes; the position itself comes
// from a pointer query, since raw events carry only deltas.
//
// Implements: PointerSource (overlay/pointer.h). Needs the xcb platform; elsewhere
// watch() reports false and the position is Qt's cursor position.

#include "overlay/pointer.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>

class XiPointer : public PointerSource, private QAbstractNativeEventFilter {
public:
    ~XiPointer() override;
    geom::Point pos() const override;
    bool watch(std::function<void()> moved) override;

private:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

    std::uint8_t opcode_ = 0;
    bool installed_ = false;
    std::function<void()> moved_;
};
