/*
 * Puts a models::FFI into the window's registry and later looks it up there by type.
 */
#include "common/global_ffi.h"

#include <QDebug>
#include <stdexcept>

#include "engine/engine.h"
#include "models/model.h"

namespace common {

void initGlobalFFI(engine::Engine& window) {
  qInfo("_globalFFI init");
  window.registry().put(models::FFI::create(window), {}, true);
  qInfo("_globalFFI init end");
}

models::FFI& globalFFI(engine::Engine& window) {
  std::shared_ptr<models::FFI> ffi = window.registry().find<models::FFI>();
  if (!ffi) throw std::logic_error("the window's session object is not made yet");
  // The local shared_ptr ends here, so the reference is valid only while another owner keeps the
  // object.
  return *ffi;
}

}  // namespace common
