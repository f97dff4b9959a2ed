/*
 * Lays an overlay host over a child page and blocks the page's input while a shared flag,
 * middleBlocked, is set. The state object hands that flag to the chat model and lets a press on
 * the blocking layer clear it. Two further widgets follow their models: one lists the quality
 * figures, the other paints the cursor at a place worked out from the cursor, canvas and display
 * models.
 */
#include "common/widgets/overlay/overlay.h"

#include <QChildEvent>
#include <QDebug>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "common/dialog_manager.h"
#include "models/canvas_model.h"
#include "models/chat_model.h"
#include "models/cursor_model.h"
#include "models/ffi_model.h"
#include "models/model.h"
#include "models/session_models.h"

namespace widgets {

namespace {

// Catches presses while the page beneath is blocked.
class BlockingLayer : public QWidget {
 public:
  explicit BlockingLayer(std::function<void()> onPress) : onPress_(std::move(onPress)) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    event->accept();
    if (onPress_) onPress_();
  }

 private:
  std::function<void()> onPress_;
};

}  // namespace

// Until this has run, a press on the blocking layer is swallowed but clears nothing, because the
// tap callback is set here.
void BlockableOverlayState::applyFfi(models::FFI& session) {
  session.dialogManager().setOverlayState(*this);
  // A shared_ptr must already own the state, since shared_from_this throws otherwise.
  session.chatModel->setOverlayState(shared_from_this(), middleBlocked);
  // Held weakly, so the callback does not prolong the flag's life; once the flag has gone, a tap
  // does nothing.
  std::weak_ptr<engine::Observable<bool>> blocked = middleBlocked;
  onBlockedLayerTap = [blocked] {
    if (auto flag = blocked.lock(); flag && flag->get()) flag->set(false);
  };
}

engine::Subscription BlockableOverlayState::addMiddleBlockedListener(std::function<void(bool)> listener) {
  std::weak_ptr<engine::Observable<bool>> blocked = middleBlocked;
  return middleBlocked->listen([blocked, listener] {
    if (auto flag = blocked.lock()) listener(flag->get());
  });
}

BlockableOverlay::BlockableOverlay(QWidget* child, std::shared_ptr<BlockableOverlayState> state, bool passThrough,
                                   QWidget* parent)
    : QWidget(parent), child_(child), state_(std::move(state)), passThrough_(passThrough) {
  child_->setParent(this);
  host_ = new common::OverlayHost(this, state_->key());
  std::weak_ptr<BlockableOverlayState> weak = state_;
  blocking_ = new BlockingLayer([weak] {
    if (auto s = weak.lock(); s && s->onBlockedLayerTap) s->onBlockedLayerTap();
  });
  // The layer is itself an entry of the host, which is why updatePassThrough leaves it out when it
  // looks for entries.
  host_->insert(blocking_);
  blockedWatch_ = state_->middleBlocked->listen([this] { updatePassThrough(); });
  // The overlay filters its own events, since children coming or going are the sign that the
  // entries may have changed.
  installEventFilter(this);
  updatePassThrough();
}

void BlockableOverlay::resizeEvent(QResizeEvent*) { child_->setGeometry(rect()); }

bool BlockableOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == this && (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved)) {
    // A child event can arrive while the child is still being constructed or destroyed, so the
    // entries are looked at later, from the event loop.
    QMetaObject::invokeMethod(this, [this] { updatePassThrough(); }, Qt::QueuedConnection);
  }
  return QWidget::eventFilter(watched, event);
}

void BlockableOverlay::updatePassThrough() {
  const bool blocked = state_->middleBlocked->get();
  // The layer stays in the host all the time and merely switches between taking the mouse and
  // letting it through.
  blocking_->setAttribute(Qt::WA_TransparentForMouseEvents, !blocked);
  if (!passThrough_) return;
  bool entries = false;
  for (const auto& entry : host_->entries()) entries = entries || (entry && entry != blocking_);
  // The attribute also shuts out the widget's children, so it has to be cleared as soon as there
  // is an entry to click or a block to enforce. Without passThrough_ it is left untouched.
  setAttribute(Qt::WA_TransparentForMouseEvents, !entries && !blocked);
}

QualityMonitor::QualityMonitor(models::QualityMonitorModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName("qualityMonitor");
  setMaximumWidth(200);
  setAutoFillBackground(true);
  QPalette palette;
  palette.setColor(QPalette::Window, QColor(0x21, 0x21, 0x21, 150));
  setPalette(palette);
  auto grid = new QGridLayout(this);
  grid->setContentsMargins(8, 8, 8, 8);
  grid->setVerticalSpacing(0);
  const char* labels[] = {"Speed", "FPS", "Delay", "Target Bitrate", "Codec", "Chroma"};
  for (int row = 0; row < 6; ++row) {
    auto label = new QLabel(labels[row]);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setStyleSheet("color: #D2D2D2; font-size: 11px;");
    values_[row] = new QLabel;
    values_[row]->setStyleSheet(row == 2 ? "color: #00FF00; font-size: 11px;" : "color: white; font-size: 11px;");
    grid->addWidget(label, row, 0);
    grid->addWidget(values_[row], row, 2);
  }
  // Column 1 stays empty as a gap: stretches of 8, 1 and 8 give it a seventeenth of the width to
  // share out.
  grid->setColumnStretch(0, 8);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 8);
  watch_ = model_.listen([this] { rebuild(); });
  rebuild();
}

void QualityMonitor::rebuild() {
  const bool shown = model_.show();
  setVisible(shown);
  if (!shown) return;
  const models::QualityMonitorData& data = model_.data();
  auto orDash = [](const std::optional<std::string>& value) {
    return QString::fromStdString(value.value_or("-"));
  };
  std::string delay = data.delay.value_or("-");
  if (data.fps) {
    std::string frames = *data.fps;
    // With zeros and spaces removed, "0" or "0 0" leaves nothing and the delay is shown as 0,
    // while "30 0" leaves "3" and the delay stands. A missing rate does not touch the delay.
    std::erase_if(frames, [](char c) { return c == ' ' || c == '0'; });
    if (frames.empty()) delay = "0";
  }
  values_[0]->setText(orDash(data.speed));
  values_[1]->setText(orDash(data.fps));
  values_[2]->setText(QString::fromStdString(delay + "ms"));
  values_[3]->setText(orDash(data.targetBitrate) + "kb");
  values_[4]->setText(orDash(data.codecFormat));
  values_[5]->setText(orDash(data.chroma));
  // The new texts may be wider or narrower than the old ones, so the size is worked out again
  // after them.
  adjustSize();
}

CursorPaint::CursorPaint(std::shared_ptr<models::FFI> session, engine::Observable<bool>& zoomCursor, QWidget* parent)
    : QWidget(parent), session_(session), zoomCursor_(zoomCursor) {
  setObjectName("cursorPaint");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  auto repaint = [this] { update(); };
  watches_.push_back(session->cursorModel->listen(repaint));
  watches_.push_back(session->canvasModel->listen(repaint));
  watches_.push_back(zoomCursor_.listen(repaint));
}

std::optional<ImagePainter> CursorPaint::painter() const {
  auto session = session_.lock();
  if (!session) return std::nullopt;
  const models::CursorModel& cursor = *session->cursorModel;
  const models::CanvasModel& canvas = *session->canvasModel;
  const models::PredefinedCursor& fallback = models::model::preDefaultCursor();
  // The session's own image comes first, then the predefined one; with neither, the result carries
  // a null picture.
  const QImage* picture = cursor.image ? &*cursor.image : (fallback.image ? &*fallback.image : nullptr);
  double hx = cursor.hotx;
  double hy = cursor.hoty;
  // The model's hotspot does not belong to the fallback picture, so its centre is used: 32 x 32
  // gives (16, 16).
  if (!cursor.image && fallback.image) {
    hx = fallback.image->width() / 2.0;
    hy = fallback.image->height() / 2.0;
  }
  double cx = canvas.x;
  double cy = canvas.y;
  const double s = canvas.scale;
  if (canvas.viewStyle.style == "original" && canvas.scrollStyle == models::ScrollStyle::scrollbar) {
    const std::optional<QRectF> rect = session->ffiModel->displaysRect();
    if (!rect) {
      qDebug() << "unreachable! The displays rect is null.";
      return std::nullopt;
    }
    // A negative offset is replaced by the scrolled part of the displays: a width of 3000 at scale
    // 1 with scrollX 0.25 gives -750. An offset of 0 or more stays, and the two axes are treated
    // separately.
    if (cx < 0) cx = -(rect->width() * s) * canvas.scrollX;
    if (cy < 0) cy = -(rect->height() * s) * canvas.scrollY;
  }
  const double left = cursor.displayOriginX;
  const double top = cursor.displayOriginY;
  // Here the painter gets the scale, so the canvas offset is divided by it first; below, the
  // position is already scaled and the picture keeps its size. With a cursor at 100, origin 0,
  // hotspot 4, s = 2 and cx = 10, this gives 101 at scale 2 and the other gives 202 at scale 1,
  // which is the same point.
  if (zoomCursor_.get() || canvas.viewStyle.style == "original") {
    return ImagePainter{picture, cursor.x - left - hx + cx / s, cursor.y - top - hy + cy / s, s};
  }
  return ImagePainter{picture, (cursor.x - left - hx) * s + cx, (cursor.y - top - hy) * s + cy, 1.0};
}

void CursorPaint::paintEvent(QPaintEvent*) {
  const std::optional<ImagePainter> cursor = painter();
  // Nothing is painted once the session has gone or while the displays rect needed for scrolling
  // is absent.
  if (!cursor) return;
  QPainter painter(this);
  cursor->paint(painter);
}

}  // namespace widgets
