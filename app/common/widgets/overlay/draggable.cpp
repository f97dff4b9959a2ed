/*
 * Reads, limits and stores the positions of the floating views and places their content. A
 * position can write to its local option only after load has made the debouncer; after that each
 * update starts a timer, and the latest one stores. Draggable works on such a position through a
 * pointer: pans, resizes and shows change it first, and place then turns it into the content's
 * geometry and the mask.
 */
#include "common/widgets/overlay/draggable.h"

#include <QDebug>
#include <QRegion>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "models/chat_model.h"
#include "models/platform_model.h"

namespace widgets {

namespace {

// The whole text has to be a number once the outer spaces are gone: " 12.5 " gives 12.5, while
// "12px" gives nothing because the conversion stops at the p.
std::optional<double> number(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.erase(text.begin());
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return value;
}

// Gives the shortest text that reads back as the same value. Whole numbers get a fraction, so 10
// becomes "10.0", while 1e+30 has an exponent and stays as it is.
std::string shortest(double value) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, error == std::errc() ? end : buffer);
  if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

DraggableKeyPosition::~DraggableKeyPosition() = default;

std::optional<QPointF> DraggableKeyPosition::parse(const std::string& text) {
  if (text.empty()) return std::nullopt;
  const size_t comma = text.find(',');
  // Exactly one comma is accepted, so "1.0,2.0,3.0" is rejected as a whole and not cut short.
  if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos) return std::nullopt;
  const std::optional<double> x = number(text.substr(0, comma));
  const std::optional<double> y = number(text.substr(comma + 1));
  if (!x || !y) return std::nullopt;
  return QPointF(*x, *y);
}

std::string DraggableKeyPosition::format(QPointF pos) { return shortest(pos.x()) + "," + shortest(pos.y()); }

void DraggableKeyPosition::load(engine::Engine& window) {
  window_ = &window;
  const std::string text = models::platformFFI(window).ffiBind().getLocalUiOption(key_);
  pos_ = parse(text).value_or(kInvalid);
  // A second load replaces the debouncer, which drops a store still waiting from before.
  debouncer_ = std::make_unique<QObject>();
  counter_ = 0;
}

void DraggableKeyPosition::update(QPointF pos) {
  pos_ = pos;
  triggerStore();
}

void DraggableKeyPosition::triggerStore() {
  if (!debouncer_) return;
  // The number tells a timer whether it is still the latest: after updates 1, 2 and 3 in quick
  // succession the timers of 1 and 2 find 3 in the counter and do nothing.
  const int count = ++counter_;
  engine::singleShot(debouncer_.get(), kStoreDelay, [this, count] {
    if (count == counter_) store();
  });
}

void DraggableKeyPosition::store() {
  if (!window_) return;
  const std::string text = format(pos_);
  engine::spawn(models::platformFFI(*window_).ffiBind().setLocalUiOption(key_, text));
}

void DraggableKeyPosition::tryAdjust(double w, double h, double scale, QSizeF mainView) {
  w *= scale;
  h *= scale;
  double x = pos_.x();
  double y = pos_.y();
  // The far edges are corrected first and zero comes last, so a view larger than the main view
  // keeps its top left corner visible: 300 in a width of 200 gives -100, then 0.
  if (x + w > mainView.width()) x = mainView.width() - w;
  if (y + h > mainView.height() - 28) y = mainView.height() - 28 - h;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (QPointF(x, y) != pos_) update(QPointF(x, y));
}

void DraggablePositions::load(engine::Engine& window) {
  chat.load(window);
  mobileActions.load(window);
  ios.load(window);
}

DraggablePositions& draggablePositions(engine::Engine& window) { return window.global<DraggablePositions>(); }

Draggable::Draggable(DraggableOptions options, const Builder& builder, QWidget* parent) : Draggable(options, parent) {
  setContent(builder);
}

Draggable::Draggable(DraggableOptions options, QWidget* parent) : QWidget(parent), options_(options) {
  setObjectName("draggable");
}

void Draggable::setContent(const Builder& builder) {
  content_ = builder(this, [this](QPointF delta) { onPanUpdate(delta); });
  content_->setParent(this);
  place();
}

void Draggable::onPanUpdate(QPointF delta) {
  DraggableKeyPosition& position = *options_.position;
  // The limits here are this widget's own size, without the 28 pixels that tryAdjust keeps free.
  // In a width of 800 a view 250 wide dragged to 600 stops at 550.
  double x = position.pos().x() + delta.x();
  if (x + options_.width > width()) {
    x = width() - options_.width;
  } else if (x < 0) {
    x = 0;
  }
  double y = position.pos().y() + delta.y();
  if (y + options_.height > height()) {
    y = height() - options_.height;
  } else if (y < 0) {
    y = 0;
  }
  position.update(QPointF(x, y));
  place();
  if (options_.chatModel) options_.chatModel->setChatWindowPosition(position.pos());
}

void Draggable::rebuild() {
  // Both checks may change the position, so placing comes last.
  if (options_.checkKeyboard) checkKeyboard();
  if (options_.checkScreenSize) checkScreenSize();
  place();
}

void Draggable::resizeEvent(QResizeEvent*) { rebuild(); }

void Draggable::showEvent(QShowEvent*) { rebuild(); }

void Draggable::checkKeyboard() {
  DraggableKeyPosition& position = *options_.position;
  const double bottom = bottomInset();
  const double windowHeight = height();
  const bool visible = bottom != 0;
  // Saved only when the keyboard goes from hidden to shown, before the view is lifted, so that the
  // next line can put back the old height once the inset returns to 0.
  if (!keyboardVisible_ && visible) savedY_ = position.pos().y();
  if (lastBottomInset_ > 0 && bottom == 0) position.update(QPointF(position.pos().x(), savedY_));
  // The flag still holds the previous call's value, so the lift needs a second check with the
  // keyboard shown. With height 800, inset 300 and a view 350 high, y = 200 becomes 150.
  if (keyboardVisible_ && visible && bottom + options_.height + position.pos().y() > windowHeight) {
    position.update(QPointF(position.pos().x(), windowHeight - (bottom + options_.height)));
  }
  keyboardVisible_ = visible;
  lastBottomInset_ = bottom;
}

void Draggable::checkScreenSize() {
  options_.position->tryAdjust(options_.width, options_.height, 1, QSizeF(window()->size()));
}

void Draggable::place() {
  if (!content_) return;
  const QPointF pos = options_.position->pos();
  const QRect area(qRound(pos.x()), qRound(pos.y()), qRound(options_.width), qRound(options_.height));
  content_->setGeometry(area);
  // The mask is what lets presses outside the content reach the widgets beneath. It has to follow
  // each move, or the content would be cut off at its old place.
  setMask(QRegion(area));
  if (onPlaced) onPlaced();
}

}  // namespace widgets
