/*
 * Decides whether a page refuses input because a peer has just moved the mouse, and enforces it.
 * Entering a BlockRegion starts shouldBeBlocked, which compares mouse times and writes the result
 * into the shared RemoteBlock; leaving clears it. An application-wide InputRefuser reads that flag
 * and swallows input aimed at the guarded widget or its descendants, while the optional mask
 * follows the same flag through a subscription.
 */
#include "common/remote_block.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QGridLayout>
#include <QPointer>
#include <cmath>

#include "common/common.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"

namespace common {
namespace {

constexpr int64_t kRecentMouseMs = 120;

bool isInputEvent(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TouchBegin:
      return true;
    default:
      return false;
  }
}

// Refuses input to the guarded widget and everything inside it while the block holds.
class InputRefuser : public QObject {
 public:
  InputRefuser(QWidget* guarded, RemoteBlock block) : QObject(guarded), guarded_(guarded), block_(std::move(block)) {
    // Installed on the application, because a filter on the guarded widget alone would not see
    // events sent to its children.
    qApp->installEventFilter(this);
    subscription_ = block_->listen([this] {
      if (block_->get()) dropFocus();
    });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // isWidgetType must come before the cast: an application filter also sees events of objects
    // that are not widgets.
    if (!block_->get() || !watched->isWidgetType() || !inside(static_cast<QWidget*>(watched))) return false;
    if (event->type() == QEvent::FocusIn) {
      // FocusIn itself passes; the focus is cleared on a later loop turn, once Qt has finished
      // moving it.
      QMetaObject::invokeMethod(this, [this] { dropFocus(); }, Qt::QueuedConnection);
      return false;
    }
    return isInputEvent(event->type());
  }

 private:
  bool inside(const QWidget* widget) const { return guarded_ && (widget == guarded_ || guarded_->isAncestorOf(widget)); }
  void dropFocus() {
    QWidget* focused = QApplication::focusWidget();
    if (focused && inside(focused)) focused->clearFocus();
  }

  QPointer<QWidget> guarded_;
  RemoteBlock block_;
  engine::Subscription subscription_;
};

// The pointer region of a guarded page.
class BlockRegion : public QWidget {
 public:
  BlockRegion(engine::Engine& window, RemoteBlock block, BlockCheck use)
      : window_(window), block_(std::move(block)), use_(std::move(use)) {}

 protected:
  void enterEvent(QEnterEvent*) override { engine::spawn(shouldBeBlocked(window_, block_, use_)); }
  void leaveEvent(QEvent*) override { block_->set(false); }

 private:
  engine::Engine& window_;
  RemoteBlock block_;
  BlockCheck use_;
};

}  // namespace

// The session answer outranks the options. Without one, "view" blocks and "full" does not; another
// mode leaves it to the last option, where a value other than "Y", the empty text included,
// blocks.
bool canBeBlockedBy(const std::string& sessionAnswer, const std::string& accessMode, const std::string& allowRemoteConfig) {
  if (sessionAnswer == "true") return false;
  if (sessionAnswer == "false") return true;
  if (accessMode == "view") return true;
  if (accessMode == "full") return false;
  return allowRemoteConfig != "Y";
}

// At 1000 a mouse time of 900 blocks (100), one of 880 does not (120). A mouse time later than
// nowMs gives a negative difference and blocks too; NaN does not.
bool mouseTimeBlocks(int64_t nowMs, double mouseTimeMs) {
  double difference = static_cast<double>(nowMs) - mouseTimeMs;
  return !std::isnan(difference) && difference < kRecentMouseMs;
}

// Each step after a wait goes on only while the window is there.
QCoro::Task<bool> canBeBlocked(engine::Engine& window) {
  auto alive = engine::guard(window);
  auto& core = models::platformFFI(window).ffiBind();
  std::string session = co_await alive(core.mainGetCommon("is-remote-modify-enabled-by-control-permissions"));
  // A clear session answer settles it, so the two options are not read and the empty texts passed
  // here have no effect.
  if (session == "true" || session == "false") co_return canBeBlockedBy(session, "", "");
  std::string accessMode = co_await alive(core.mainGetOption("access-mode"));
  std::string allow = co_await alive(core.mainGetOption("allow-remote-config-modification"));
  co_return canBeBlockedBy(session, accessMode, allow);
}

QCoro::Task<> shouldBeBlocked(engine::Engine& window, RemoteBlock block, BlockCheck check) {
  auto alive = engine::guard(window);
  if (check) {
    bool may = co_await alive(check(window));
    if (!may) {
      // A refusal also lifts a block left by an earlier evaluation.
      block->set(false);
      co_return;
    }
  }
  auto& core = models::platformFFI(window).ffiBind();
  // Taken before the wait, so that movement during the wait counts as well: entered at 1000 and
  // moved at 1050 gives -50, which blocks.
  const int64_t now = QDateTime::currentMSecsSinceEpoch();
  co_await alive(core.mainCheckMouseTime());
  co_await alive(engine::delay(std::chrono::milliseconds(kRecentMouseMs)));
  double mouseTime = co_await alive(core.mainGetMouseTime());
  block->set(mouseTimeBlocks(now, mouseTime));
}

QWidget* preventMouseKeyBuilder(RemoteBlock block, QWidget* child) {
  new InputRefuser(child, std::move(block));
  return child;
}

QWidget* buildRemoteBlock(engine::Engine& window, RemoteBlock block, QWidget* child, bool mask, BlockCheck use) {
  auto region = new BlockRegion(window, block, std::move(use));
  auto layout = new QGridLayout(region);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(preventMouseKeyBuilder(block, child), 0, 0);
  if (mask) {
    auto layer = new QWidget;
    layer->setObjectName("remoteBlockMask");
    // The mask shares the child's grid cell and lies above it; pointer events pass through to the
    // child, where the filter refuses them.
    layer->setAttribute(Qt::WA_TransparentForMouseEvents);
    layer->setAttribute(Qt::WA_StyledBackground);
    layer->setStyleSheet("background-color: rgba(0, 0, 0, 128);");
    layer->setVisible(block->get());
    layout->addWidget(layer, 0, 0);
    // The listener holds the block weakly, so that the block is not kept alive by its own
    // listener.
    auto subscription = std::make_shared<engine::Subscription>(
        block->listen([layer = QPointer<QWidget>(layer), weak = std::weak_ptr(block)] {
          auto block = weak.lock();
          if (layer && block) layer->setVisible(block->get());
        }));
    QObject::connect(layer, &QObject::destroyed, [subscription] { subscription->cancel(); });
  }
  return region;
}

}  // namespace common
