#pragma once
// Qt's key and mouse events in the terms of the session's input model.
#include <QKeyEvent>
#include <QPointF>
#include <optional>

#include "models/key_event.h"

namespace remote_input {

// None for the release Qt reports between auto-repeated presses.
std::optional<models::KeyEvent> keyEventFromQt(const QKeyEvent& event);
// The USB HID usage (page 0x07 in the upper bits) of an X11 scan code, or of the Qt key when there is
// none (synthesised events); 0 when unknown.
uint32_t usbHidUsage(quint32 nativeScanCode, int key, Qt::KeyboardModifiers modifiers);
uint64_t logicalKeyId(int key, quint32 nativeScanCode, Qt::KeyboardModifiers modifiers);
// Button bits 1 left, 2 right, 4 wheel, 8 back, 16 forward.
int buttonBits(Qt::MouseButtons buttons);
// Qt's wheel and pan deltas are positive away from the user; the input model's positive downwards.
inline QPointF downwardDelta(QPointF qtDelta) { return -qtDelta; }

}  // namespace remote_input
