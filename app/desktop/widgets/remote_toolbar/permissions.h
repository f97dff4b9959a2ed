#pragma once
// The session permission rule of the toolbar's lists: a permission allows unless the peer set it to false.
#include <string>

#include "models/ffi_model.h"

namespace toolbar {

inline bool permissionAllows(const models::FfiModel& model, const std::string& permission) {
  auto it = model._permissions->find(permission);
  return it == model._permissions->end() || it->second;
}

}  // namespace toolbar
