/*
 * Lock states come from the X server's named keyboard indicators, looked up one by one. The
 * application variant gets its display from Qt and passes it to the display variant, so a missing
 * display and a missing extension both end as nullopt.
 */
#include "models/lock_indicators.h"

#include <QGuiApplication>

#include <X11/XKBlib.h>

namespace remote_input {

namespace {

bool indicatorOn(Display* display, const char* name) {
  // With True the lookup never creates the atom: a name the server does not know gives None and
  // counts as off.
  const Atom atom = XInternAtom(display, name, True);
  if (atom == None) return false;
  Bool on = False;
  if (!XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr)) return false;
  return on == True;
}

}  // namespace

std::optional<models::LockKeys> readLockIndicators(Display* display) {
  if (!display) return std::nullopt;
  int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  if (!XkbQueryExtension(display, &opcode, &event, &error, &major, &minor)) return std::nullopt;
  return models::LockKeys{.capsLock = indicatorOn(display, "Caps Lock"),
                          .numLock = indicatorOn(display, "Num Lock"),
                          .scrollLock = indicatorOn(display, "Scroll Lock")};
}

std::optional<models::LockKeys> applicationLockIndicators() {
  auto* app = qGuiApp;
  auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? readLockIndicators(x11->display()) : std::nullopt;
}

}  // namespace remote_input
