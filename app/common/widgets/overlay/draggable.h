#pragma once
// The floating views over a session page: where they stand (remembered per window under a UI local option,
// written 500 ms after the last change) and the container that places and drags them.
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine {
class Engine;
}
namespace models {
class ChatModel;
}

namespace widgets {

class DraggableKeyPosition {
 public:
  static constexpr QPointF kInvalid{-999999.0, -999999.0};
  static constexpr std::chrono::milliseconds kStoreDelay{500};
  explicit DraggableKeyPosition(std::string key) : key_(std::move(key)) {}
  ~DraggableKeyPosition();

  const std::string& key() const { return key_; }
  QPointF pos() const { return pos_; }
  bool isInvalid() const { return pos_ == kInvalid; }
  // Reads the stored position and arms the store; a change stores nothing before this ran.
  void load(engine::Engine& window);
  void update(QPointF pos);
  // Keeps a view of w x h (times scale) inside a main view of that size, 28 pixels free at the bottom;
  // a corrected position is updated (and stored), a fitting one is left alone.
  void tryAdjust(double w, double h, double scale, QSizeF mainView);

  // The stored text: "" for none, else the two coordinates joined by ",".
  static std::optional<QPointF> parse(const std::string& text);
  static std::string format(QPointF pos);

 private:
  void triggerStore();
  void store();

  std::string key_;
  QPointF pos_ = kInvalid;
  engine::Engine* window_ = nullptr;
  std::unique_ptr<QObject> debouncer_;  // its timers end with it
  int counter_ = 0;
};

// The window's remembered floating positions.
struct DraggablePositions {
  DraggableKeyPosition chat{"draggablePositionChat"};
  DraggableKeyPosition mobileActions{"draggablePositionMobile"};
  DraggableKeyPosition ios{"draggablePositionIOS"};
  void load(engine::Engine& window);
};

DraggablePositions& draggablePositions(engine::Engine& window);

struct DraggableOptions {
  bool checkKeyboard = false;
  bool checkScreenSize = false;
  DraggableKeyPosition* position = nullptr;
  double width = 0;
  double height = 0;
  models::ChatModel* chatModel = nullptr;
};

// Fills its parent and shows the content at the position with the given size; presses elsewhere go through
// to what lies beneath. The builder gets the drag handler, which takes the pan deltas.
class Draggable : public QWidget {
 public:
  using DragHandler = std::function<void(QPointF delta)>;
  using Builder = std::function<QWidget*(QWidget* parent, DragHandler onPanUpdate)>;
  Draggable(DraggableOptions options, const Builder& builder, QWidget* parent = nullptr);

  QWidget* content() const { return content_; }
  DraggableKeyPosition& position() const { return *options_.position; }
  void onPanUpdate(QPointF delta);
  // Runs the checks and places the content again.
  void rebuild();
  // The bottom inset an on-screen keyboard covers; always 0 on a desktop.
  std::function<double()> bottomInset = [] { return 0.0; };
  // After each placing of the content.
  std::function<void()> onPlaced;

 protected:
  // For a subclass that builds its content once its own members are made.
  Draggable(DraggableOptions options, QWidget* parent);
  void setContent(const Builder& builder);
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  void checkKeyboard();
  void checkScreenSize();
  void place();

  DraggableOptions options_;
  QWidget* content_ = nullptr;
  bool keyboardVisible_ = false;
  double savedY_ = 0;
  double lastBottomInset_ = 0;
};

}  // namespace widgets
