#pragma once
// A tab page that runs one session (remote desktop, camera, file transfer, terminal, port forward): the
// close paths of its window reach the session object through it.
#include <memory>

namespace models {
class FFI;
}

namespace common {

class SessionTabPage {
 public:
  virtual ~SessionTabPage() = default;
  virtual std::shared_ptr<models::FFI> ffi() const = 0;
};

}  // namespace common
