/*
 * Turns the pointer events a widget receives into mouse buttons, cursor moves, scrolls and zoom
 * messages for a remote session. Events go from event() through the adapter into one dispatcher
 * that feeds the recognizers, and makeGestures binds their callbacks, which either note some state
 * or spawn a coroutine that talks to the session. Down callbacks store the pointer kind, positions
 * and a pending tap that later callbacks read, so a gesture's down step has to run before its
 * follow-up. The session is held weakly, and a handler that finds it gone sends nothing.
 */
#include "common/widgets/remote_input/raw_touch_gesture_region.h"

#include <QEvent>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/lifetime_guard.h"
#include "engine/manual_clock.h"
#include "engine/ui_tasks.h"
#include "models/cursor_model.h"
#include "models/ffi_model.h"
#include "models/input_model.h"
#include "models/model.h"
#include "models/peer_info.h"
#include "models/platform_model.h"

namespace remote_input {
namespace {

using gestures::PointerDetails;
using models::MouseButtons;
using namespace std::chrono_literals;

bool isInRemoteRect(models::FFI& ffi, QPointF position) {
  return ffi.cursorModel->isInRemoteRect(position.x(), position.y());
}

// The session comes in as a shared pointer by value, so the coroutine's own copy keeps it alive
// while the move is awaited. The result is what the cursor model reports; onTapUp and onLongPress
// send no click when it is false.
QCoro::Task<bool> moveCursor(std::shared_ptr<models::FFI> ffi, QPointF position) {
  const bool moved = co_await ffi->cursorModel->move(position.x(), position.y());
  co_return moved;
}

int64_t nowMs() { return engine::clockNow().count(); }

}  // namespace

// dispatcher_ is declared ahead of the recognizers, so it is built before them and destroyed after
// them; each of them is constructed with it.
RawTouchGestureDetectorRegion::RawTouchGestureDetectorRegion(QWidget* child, std::weak_ptr<models::FFI> ffi,
                                                             bool isCamera)
    : child_(child),
      ffi_(std::move(ffi)),
      isCamera_(isCamera),
      tap_(std::make_unique<gestures::TapGestureRecognizer>(dispatcher_, 100ms)),
      doubleTap_(std::make_unique<gestures::DoubleTapGestureRecognizer>(dispatcher_)),
      longPress_(std::make_unique<gestures::LongPressGestureRecognizer>(dispatcher_, 500ms)),
      holdTapMove_(std::make_unique<gestures::HoldTapMoveGestureRecognizer>(dispatcher_)),
      doubleFinerTap_(std::make_unique<gestures::DoubleFinerTapGestureRecognizer>(dispatcher_)),
      customTouch_(std::make_unique<gestures::CustomTouchGestureRecognizer>(dispatcher_)),
      adapter_(this, [this](const gestures::PointerEvent& event) {
        if (event.type == gestures::PointerEventType::down && onPointerDown_) onPointerDown_();
        dispatcher_.handleEvent(event);
      }) {
  setObjectName("rawTouchGestureRegion");
  setAttribute(Qt::WA_AcceptTouchEvents);
  child_->setParent(this);
  child_->show();
  for (gestures::GestureRecognizer* recognizer :
       std::initializer_list<gestures::GestureRecognizer*>{tap_.get(), doubleTap_.get(), longPress_.get(),
                                                           holdTapMove_.get(), doubleFinerTap_.get(),
                                                           customTouch_.get()})
    dispatcher_.add(recognizer);
  customTouch_->setGestureState(gestures::GestureState::none);
  makeGestures();
  // The peer's platform decides whether three fingers scroll, and it may become known only after
  // this widget is built, so the callbacks are bound again when the info arrives. If the session
  // is already gone there is nothing to listen to.
  if (auto session = ffi_.lock())
    peerInfoWatch_ = session->ffiModel->pi->infoReceived.listen([this] { makeGestures(); });
}

RawTouchGestureDetectorRegion::~RawTouchGestureDetectorRegion() {
  // The callbacks capture this, so the recognizers are disposed while the members those callbacks
  // use still exist.
  for (gestures::GestureRecognizer* recognizer :
       std::initializer_list<gestures::GestureRecognizer*>{tap_.get(), doubleTap_.get(), longPress_.get(),
                                                           holdTapMove_.get(), doubleFinerTap_.get(),
                                                           customTouch_.get()})
    recognizer->dispose();
}

bool RawTouchGestureDetectorRegion::event(QEvent* event) {
  if (adapter_.handle(event)) return true;
  return QWidget::event(event);
}

void RawTouchGestureDetectorRegion::resizeEvent(QResizeEvent*) { child_->setGeometry(rect()); }

// A session that is gone counts as not Android.
bool RawTouchGestureDetectorRegion::peerIsAndroid() const {
  auto session = ffi_.lock();
  return session && session->ffiModel->pi->platform == "Android";
}

void RawTouchGestureDetectorRegion::makeGestures() {
  // A finger going down sends nothing yet. Its details wait in pendingTapDown_ until onTapUp makes
  // a click of them, onOneFingerPanStart takes them as the first point of a drag, or the start of
  // a two-finger scale drops them.
  tap_->onTapDown = [this](const PointerDetails& details) {
    // Stored before touchBased() is asked, since that reads lastPointerKind_.
    lastPointerKind_ = details.kind;
    if (!touchBased()) return;
    lastDownPosition_ = details.localPosition;
    pendingTapDown_ = details;
  };
  // The handlers take their details by value, because a suspended coroutine can outlive the
  // reference the recognizer passes in.
  tap_->onTapUp = [this](const PointerDetails& details) { engine::spawn(onTapUp(details)); };
  tap_->onTap = [] {};
  doubleTap_->onDoubleTapDown = [this](const PointerDetails& details) { engine::spawn(onDoubleTapDown(details)); };
  doubleTap_->onDoubleTap = [this] { engine::spawn(onDoubleTap()); };
  longPress_->onLongPressDown = [this](const PointerDetails& details) { engine::spawn(onLongPressDown(details)); };
  longPress_->onLongPress = [this] { engine::spawn(onLongPress()); };
  longPress_->onLongPressMoveUpdate = [this](const PointerDetails& details) {
    engine::spawn(onLongPressMoveUpdate(details));
  };
  longPress_->onLongPressUp = [this] { engine::spawn(onLongPressUp()); };
  holdTapMove_->onHoldDragStart = [this](const gestures::DragStartDetails& details) {
    lastPointerKind_ = details.kind;
  };
  holdTapMove_->onHoldDragUpdate = [](const gestures::DragUpdateDetails&) {};
  holdTapMove_->onHoldDragEnd = [](const gestures::DragEndDetails&) {};
  doubleFinerTap_->onDoubleFinerTapDown = [this](const PointerDetails& details) {
    lastPointerKind_ = details.kind;
    if (touchBased()) twoFingerTapPosition_ = details.localPosition;
  };
  doubleFinerTap_->onDoubleFinerTap = [this](const PointerDetails& details) { engine::spawn(onDoubleFinerTap(details)); };
  customTouch_->onOneFingerPanStart = [this](const gestures::DragStartDetails& details) {
    engine::spawn(onOneFingerPanStart(details));
  };
  customTouch_->onOneFingerPanUpdate = [this](const gestures::DragUpdateDetails& details) {
    engine::spawn(onOneFingerPanUpdate(details));
  };
  customTouch_->onOneFingerPanEnd = [this](const gestures::DragEndDetails&) { engine::spawn(onOneFingerPanEnd()); };
  customTouch_->onOneFingerPanCancel = [this] { oneFingerPanActive_ = false; };
  customTouch_->onTwoFingerScaleStart = [this](const gestures::ScaleStartDetails&) { pendingTapDown_.reset(); };
  customTouch_->onTwoFingerScaleUpdate = [this](const gestures::ScaleUpdateDetails& details) {
    engine::spawn(onTwoFingerScaleUpdate(details));
  };
  customTouch_->onTwoFingerScaleEnd = [this](const gestures::ScaleEndDetails&) { engine::spawn(onTwoFingerScaleEnd()); };
  if (peerIsAndroid()) {
    // Clearing matters when this runs again: an earlier run may have bound the scroll handler
    // before the peer was known to be Android.
    customTouch_->onThreeFingerVerticalDragUpdate = nullptr;
  } else {
    customTouch_->onThreeFingerVerticalDragUpdate = [this](const gestures::DragUpdateDetails& details) {
      engine::spawn(onThreeFingerVerticalDragUpdate(details));
    };
  }
}

QCoro::Task<> RawTouchGestureDetectorRegion::onTapUp(PointerDetails details) {
  auto alive = engine::guard(this);
  // Moving out of an optional leaves it engaged, so the reset below is what empties the member.
  // Both happen before the first await, so this coroutine cannot take the details of a tap that
  // begins while it is suspended.
  const std::optional<PointerDetails> pending = std::move(pendingTapDown_);
  pendingTapDown_.reset();
  auto ffi = ffi_.lock();
  if (!ffi || !touchBased()) co_return;
  const bool moved = co_await alive(moveCursor(ffi, details.localPosition));
  if (!moved) co_return;
  // The flag is read after the await, so a drag that began in the meantime keeps this press from
  // being sent.
  if (pending && !oneFingerPanActive_) co_await alive(ffi->inputModel->tapDown(MouseButtons::left));
  co_await alive(ffi->inputModel->tapUp(MouseButtons::left));
}

QCoro::Task<> RawTouchGestureDetectorRegion::onDoubleTapDown(PointerDetails details) {
  lastPointerKind_ = details.kind;
  auto ffi = ffi_.lock();
  if (!ffi || !touchBased()) co_return;
  // onDoubleTap receives no position and tests this one against the remote image.
  lastDownPosition_ = details.localPosition;
  co_await moveCursor(ffi, details.localPosition);
}

QCoro::Task<> RawTouchGestureDetectorRegion::onDoubleTap() {
  auto alive = engine::guard(this);
  auto ffi = ffi_.lock();
  if (!ffi || !touchBased() || !isInRemoteRect(*ffi, lastDownPosition_)) co_return;
  // A double click is two complete clicks; awaiting the first keeps them in order.
  co_await alive(ffi->inputModel->tap(MouseButtons::left));
  co_await alive(ffi->inputModel->tap(MouseButtons::left));
}

QCoro::Task<> RawTouchGestureDetectorRegion::onLongPressDown(PointerDetails details) {
  auto alive = engine::guard(this);
  lastPointerKind_ = details.kind;
  auto ffi = ffi_.lock();
  if (!ffi || !touchBased()) co_return;
  lastDownPosition_ = longPressDownPosition_ = details.localPosition;
  if (!isInRemoteRect(*ffi, details.localPosition)) co_return;
  // Only a press inside the image sets the time, which onOneFingerPanStart compares with its own
  // start.
  longPressDownTimeMs_ = nowMs();
  // An Android peer gets the left button now, so that onLongPressMoveUpdate drags with it held and
  // onLongPressUp releases it. For other peers nothing is sent until onLongPress clicks the right
  // button.
  if (!peerIsAndroid()) co_return;
  co_await alive(moveCursor(ffi, details.localPosition));
  co_await alive(ffi->inputModel->tapDown(MouseButtons::left));
}

QCoro::Task<> RawTouchGestureDetectorRegion::onLongPress() {
  auto alive = engine::guard(this);
  auto ffi = ffi_.lock();
  if (!ffi || !touchBased() || peerIsAndroid()) co_return;
  const bool moved = co_await alive(moveCursor(ffi, longPressDownPosition_));
  if (moved) co_await alive(ffi->inputModel->tap(MouseButtons::right));
}

QCoro::Task<> RawTouchGestureDetectorRegion::onLongPressMoveUpdate(PointerDetails details) {
  auto ffi = ffi_.lock();
  if (!ffi || !peerIsAndroid() || !touchBased()) co_return;
  // A point outside the remote image is dropped, so the cursor stays at the last point inside it.
  if (isInRemoteRect(*ffi, details.localPosition)) co_await moveCursor(ffi, details.localPosition);
}

QCoro::Task<> RawTouchGestureDetectorRegion::onLongPressUp() {
  auto ffi = ffi_.lock();
  if (!ffi || !touchBased()) co_return;
  co_await ffi->inputModel->tapUp(MouseButtons::left);
}

QCoro::Task<> RawTouchGestureDetectorRegion::onDoubleFinerTap(PointerDetails details) {
  lastPointerKind_ = details.kind;
  auto ffi = ffi_.lock();
  // The test uses the point stored when the fingers went down, not the one in details.
  if (!ffi || !touchBased() || !isInRemoteRect(*ffi, twoFingerTapPosition_)) co_return;
  co_await ffi->inputModel->tap(MouseButtons::right);
}

// Starts a drag in a fixed order: go to the point first touched, press the button there, then move
// to where the finger is now. That way the stretch covered before the pan was recognized belongs
// to the drag.
QCoro::Task<> RawTouchGestureDetectorRegion::onOneFingerPanStart(gestures::DragStartDetails details) {
  auto alive = engine::guard(this);
  const std::optional<PointerDetails> pending = std::move(pendingTapDown_);
  pendingTapDown_.reset();
  // The kind may be missing here; the one stored by an earlier callback then stays in force.
  if (details.kind) lastPointerKind_ = details.kind;
  auto ffi = ffi_.lock();
  if (!ffi || !touchBased()) co_return;
  if (pending) {
    co_await alive(moveCursor(ffi, pending->localPosition));
  }
  if (!isInRemoteRect(*ffi, details.localPosition)) co_return;
  // A pan that starts outside the image has returned above without setting this, and
  // onOneFingerPanUpdate ignores moves while it is false.
  oneFingerPanActive_ = true;
  ffi->cursorModel->trySetRemoteWindowCoords();
  // A recent long-press down marks the true start of the drag. With that down at 10000 ms, a pan
  // starting at 10300 goes back to the pressed point first, while one starting at 10600 does not.
  if (nowMs() - longPressDownTimeMs_ < 500) {
    co_await alive(moveCursor(ffi, longPressDownPosition_));
  }
  // In relative mode no button is pressed, and onOneFingerPanEnd skips the release under the same
  // test; the two have to agree.
  if (!ffi->inputModel->isRelativeMouseMode()) {
    const std::string down = "down";
    co_await alive(ffi->inputModel->sendMouse(down, MouseButtons::left));
  }
  co_await alive(moveCursor(ffi, details.localPosition));
}

QCoro::Task<> RawTouchGestureDetectorRegion::onOneFingerPanUpdate(gestures::DragUpdateDetails details) {
  auto ffi = ffi_.lock();
  if (!ffi || !touchBased() || !oneFingerPanActive_) co_return;
  if (ffi->inputModel->isRelativeMouseMode()) {
    ffi->inputModel->sendMobileRelativeMouseMove(details.delta.x(), details.delta.y());
    co_return;
  }
  co_await ffi->cursorModel->updatePan(details.delta, details.localPosition, true);
}

QCoro::Task<> RawTouchGestureDetectorRegion::onOneFingerPanEnd() {
  // Cleared ahead of the early returns, so updates stop passing even when the session is gone.
  oneFingerPanActive_ = false;
  auto ffi = ffi_.lock();
  if (!ffi || !touchBased()) co_return;
  ffi->cursorModel->clearRemoteWindowCoords();
  if (ffi->inputModel->isRelativeMouseMode()) co_return;
  const std::string up = "up";
  co_await ffi->inputModel->sendMouse(up, MouseButtons::left);
}

QCoro::Task<> RawTouchGestureDetectorRegion::onTwoFingerScaleUpdate(gestures::ScaleUpdateDetails details) {
  auto ffi = ffi_.lock();
  if (!ffi || !touchBased()) co_return;
  // The message carries the change since the last update in thousandths, cut towards zero: from 1
  // to 1.25 gives 250, from 1.25 back to 1 gives -250. A change below one thousandth gives 0 and
  // is not sent.
  const int value = static_cast<int>(std::trunc((details.scale - previousScale_) * 1000));
  previousScale_ = details.scale;
  if (value != 0 && !isCamera_) co_await sendScale(ffi, value);
}

QCoro::Task<> RawTouchGestureDetectorRegion::onTwoFingerScaleEnd() {
  auto alive = engine::guard(this);
  auto ffi = ffi_.lock();
  if (!ffi || !touchBased() || isCamera_) co_return;
  // onTwoFingerScaleUpdate leaves out zero values, so a 0 is sent only from here, when the fingers
  // lift.
  co_await alive(sendScale(ffi, 0));
  const std::string up = "up";
  co_await alive(ffi->inputModel->sendMouse(up, MouseButtons::left));
}

QCoro::Task<> RawTouchGestureDetectorRegion::onThreeFingerVerticalDragUpdate(gestures::DragUpdateDetails details) {
  auto ffi = ffi_.lock();
  if (!ffi) co_return;
  // A quarter of the finger's travel is summed until it passes 1 either way. Two moves of 3 give
  // 0.75 and then 1.5, which scrolls one step and starts again from 0; a single move of 40 also
  // scrolls just one step, and a sum of exactly 1 does not scroll yet.
  threeFingerScrollRemainder_ += details.delta.y() / 4;
  if (threeFingerScrollRemainder_ > 1) {
    ffi->inputModel->scroll(1);
    threeFingerScrollRemainder_ = 0;
  } else if (threeFingerScrollRemainder_ < -1) {
    ffi->inputModel->scroll(-1);
    threeFingerScrollRemainder_ = 0;
  }
}

QCoro::Task<> RawTouchGestureDetectorRegion::sendScale(std::shared_ptr<models::FFI> ffi, int value) {
  // The ordered type keeps the keys as written; a value of 250 gives
  // {"k":"touch","v":{"t":"scale","v":250}}.
  const nlohmann::ordered_json message = {{"k", "touch"}, {"v", {{"t", "scale"}, {"v", value}}}};
  const std::string text = message.dump();
  const QUuid session = ffi->sessionId;
  co_await models::platformFFI(ffi->window()).ffiBind().sessionSendPointer(session, text);
}

}  // namespace remote_input
