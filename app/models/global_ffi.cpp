/*
 * Stores the window's session object in that window's registry and looks it up again on each
 * access, so abModel and tabModel throw just like globalFFI when called before initGlobalFFI.
 */
#include "models/global_ffi.h"

#include <QDebug>
#include <stdexcept>

#include "engine/engine.h"
#include "models/model.h"

namespace models {

void initGlobalFFI(engine::Engine& window) {
  qInfo("_globalFFI init");
  window.registry().put(FFI::create(window), {}, true);
  qInfo("_globalFFI init end");
}

FFI& globalFFI(engine::Engine& window) {
  std::shared_ptr<FFI> ffi = window.registry().find<FFI>();
  if (!ffi) throw std::logic_error("the window's session object is not made yet");
  return *ffi;
}

AbModel& abModel(engine::Engine& window) { return *globalFFI(window).abModel; }

PeerTabModel& tabModel(engine::Engine& window) { return *globalFFI(window).peerTabModel; }

}  // namespace models
