#pragma once
// RefreshWrapper: the root view of every window; it can make everything below it again.
#include <QWidget>
#include <functional>

namespace engine {
class Engine;
}

namespace desktop {

class RefreshWrapper : public QWidget {
 public:
  using Builder = std::function<QWidget*()>;
  RefreshWrapper(engine::Engine& window, Builder builder, QWidget* parent = nullptr);

  // Makes the content again and brings the native frame's theme up to date.
  void rebuild();
  QWidget* content() const { return content_; }
  int buildCount() const { return buildCount_; }

  // The wrapper above a view, or null (logged).
  static RefreshWrapper* of(QWidget* view);

 private:
  void build();

  engine::Engine& window_;
  Builder builder_;
  QWidget* content_ = nullptr;
  int buildCount_ = 0;
};

}  // namespace desktop
