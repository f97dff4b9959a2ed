/*
 * Turns an avatar text into a widget: an embedded picture is decoded at once, a web address gives
 * a view that a coroutine fills later, and other text leads to the fallback. While a download
 * runs, the fallback is a child widget of the view. Its presence there is what showFailure and
 * download go by, so no flag is kept for it.
 */
#include "common/widgets/avatar.h"

#include <QByteArray>
#include <QDebug>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QUrl>
#include <QVBoxLayout>

#include "common/http_service.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"

namespace common {
namespace {

// The picture filling a square of that size (cropped to it), outside the rounded corners transparent.
QPixmap rounded(const QPixmap& picture, int size, int radius) {
  QPixmap out(size, size);
  out.fill(Qt::transparent);
  QPainter painter(&out);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(0, 0, size, size), radius, radius);
  painter.setClipPath(clip);
  // Expanding keeps the proportions and covers the square: 200 x 100 at size 40 becomes 80 x 40,
  // drawn at x = -20, so both sides are cropped equally.
  const QPixmap scaled = picture.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  painter.drawPixmap((size - scaled.width()) / 2, (size - scaled.height()) / 2, scaled);
  return out;
}

QLabel* pictureView(int size) {
  auto view = new QLabel;
  view->setObjectName("avatarPicture");
  view->setFixedSize(size, size);
  return view;
}

bool isWebAddress(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  // The host is required as well, so a bare "https:" is no address.
  return url.isValid() && (url.scheme() == "http" || url.scheme() == "https") && !url.host().isEmpty();
}

// A failed picture keeps the fallback shown; without one the view takes no room.
void showFailure(QLabel* view) {
  if (view->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty()) view->setFixedSize(0, 0);
}

// The URL is taken by value because the coroutine runs on after buildAvatarWidget has returned.
QCoro::Task<> download(engine::Engine* window, QUrl url, QLabel* view, int size, int radius) {
  auto alive = engine::guard(*window, view);
  try {
    http_service::Response response = co_await alive(http_service::getOnUiClient(*window, url));
    QPixmap picture;
    // The status is tested first, so the body of an error answer is never decoded as a picture.
    if (response.statusCode != 200 ||
        !picture.loadFromData(reinterpret_cast<const uchar*>(response.body.data()), static_cast<uint>(response.body.size()))) {
      qDebug() << "avatar picture not loaded:" << url.toString() << "status" << response.statusCode;
      showFailure(view);
      co_return;
    }
    // Only direct children are looked up; anything nested goes with its parent. deleteLater puts
    // the deletion off until control is back in the event loop.
    for (QWidget* fallback : view->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) fallback->deleteLater();
    view->setPixmap(rounded(picture, size, radius));
  } catch (const std::exception& error) {
    qDebug() << "avatar download failed:" << error.what();
    showFailure(view);
  }
}

}  // namespace

QWidget* buildAvatarWidget(engine::Engine& window, const std::string& avatar, int size, std::optional<int> borderRadius,
                           std::function<QWidget*()> fallback) {
  // Half the size gives a circle: size 40 has radius 20.
  const int radius = borderRadius.value_or(size / 2);
  const QString text = QString::fromStdString(avatar).trimmed();
  const int comma = text.indexOf(',');
  // The Base64 data starts after the first comma. If it does not decode to a picture, control
  // drops to the fallback at the end.
  if (text.startsWith("data:image/") && comma >= 0) {
    QPixmap picture;
    if (picture.loadFromData(QByteArray::fromBase64(text.mid(comma + 1).toLatin1()))) {
      QLabel* view = pictureView(size);
      view->setPixmap(rounded(picture, size, radius));
      return view;
    }
  } else if (isWebAddress(text)) {
    QLabel* view = pictureView(size);
    if (fallback) {
      // A fallback that returns null is treated like none: the view stays empty and shrinks to
      // nothing on failure.
      if (QWidget* shown = fallback()) {
        auto layout = new QVBoxLayout(view);
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout makes the view the parent of the fallback, which is how download finds it
        // again.
        layout->addWidget(shown);
      }
    }
    engine::spawn(download(&window, QUrl(text), view, size, radius));
    return view;
  }
  return fallback ? fallback() : nullptr;
}

}  // namespace common
