/*
 * Draws the latest frame of a texture stretched over the whole widget, looking the texture up by
 * id at each paint so that a missing one paints nothing.
 */
#include "desktop/pages/texture_view.h"

#include <QPainter>

#include "engine/plugins/texture_rgba_plugin.h"

namespace desktop {

TextureView::TextureView(engine::Engine&, QWidget* parent) : QWidget(parent) { setObjectName("textureView"); }

void TextureView::setTextureId(int64_t id) {
  if (id == id_) return;
  id_ = id;
  // Cancelled first, because an id without a texture sets no new subscription and the old one
  // would go on repainting.
  frames_.cancel();
  if (engine::RgbaTexture* texture = engine::findRgbaTexture(id)) frames_ = texture->listen([this] { update(); });
  update();
}

void TextureView::setSmooth(bool smooth) {
  if (smooth == smooth_) return;
  smooth_ = smooth;
  update();
}

void TextureView::paintEvent(QPaintEvent*) {
  engine::RgbaTexture* texture = engine::findRgbaTexture(id_);
  if (!texture) return;
  const QImage frame = texture->frame();
  if (frame.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth_);
  painter.drawImage(rect(), frame);
}

}  // namespace desktop
