#pragma once
// WindowRoot: the root view of a window (desktop::RefreshWrapper) as the code below the screens reaches it.
namespace common {

class WindowRoot {
 public:
  virtual ~WindowRoot() = default;
  // Makes everything below the root again.
  virtual void rebuild() = 0;
};

}  // namespace common
