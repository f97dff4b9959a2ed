/*
 * Turns SVG data into square pixmaps for the peer panel. The SVG comes from a resource file for
 * platforms and font glyphs, or from a built-in table of path data that is wrapped in a small SVG
 * document. Both routes end in render, which either keeps the picture's own colours or replaces
 * them with a single one. No finished pixmap is cached, so asking for the same icon again parses
 * and paints it again.
 */
#include "common/widgets/peer_icons.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <map>

namespace {

// A null color keeps the SVG's own colours. Data that does not parse, including the empty array
// asset returns for a missing file, gives a null pixmap rather than a transparent box.
QPixmap render(const QByteArray& svg, int size, const QColor* color) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(svg);
  if (!renderer.isValid()) return {};
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(0, 0, size, size));
  if (color) {
    // SourceIn takes the colour from the fill and the alpha from what is already drawn: a
    // half-covered edge pixel becomes color at half strength and an uncovered one stays
    // transparent. In the default mode the fill would paint the whole square.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), *color);
  }
  return pixmap;
}

// A file that cannot be opened and an empty file look the same to the caller: both give an empty
// array.
QByteArray asset(const QString& path) {
  QFile file(":/assets/" + path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The paths are drawn for the 24 by 24 view box that icon wraps around them, so a new shape has to
// use that scale. The help entry must stay: icon falls back to it through at(), which throws when
// the key is missing.
const std::map<QString, const char*>& paths() {
  static const std::map<QString, const char*> table = {
      {"clock", "M12 2a10 10 0 110 20 10 10 0 010-20zm1 5h-2v6l5 3 1-1.7-4-2.3z"},
      {"star", "M12 2l3 6.6 7 .7-5.3 4.8 1.6 7L12 17.4 5.7 21l1.6-7L2 9.3l7-.7z"},
      {"star_border", "M12 2l3 6.6 7 .7-5.3 4.8 1.6 7L12 17.4 5.7 21l1.6-7L2 9.3l7-.7zm0 4.1l-1.7 3.8-4.1.4 3.1 2.8-.9 4.1 3.6-2.1 3.6 2.1-.9-4.1 3.1-2.8-4.1-.4z"},
      {"compass", "M12 2a10 10 0 110 20 10 10 0 010-20zm0 2a8 8 0 100 16 8 8 0 000-16zm4.5 3.5l-2.8 6.2-6.2 2.8 2.8-6.2z"},
      {"help", "M12 2a10 10 0 110 20 10 10 0 010-20zm-1 15v2h2v-2zm1-11a4 4 0 00-4 4h2a2 2 0 114 0c0 2-3 1.8-3 5h2c0-2.3 3-2.5 3-5a4 4 0 00-4-4z"},
      {"search", "M10 3a7 7 0 015.6 11.2l5.1 5.1-1.4 1.4-5.1-5.1A7 7 0 1110 3zm0 2a5 5 0 100 10 5 5 0 000-10z"},
      {"close", "M6.4 5L12 10.6 17.6 5 19 6.4 13.4 12l5.6 5.6-1.4 1.4-5.6-5.6L6.4 19 5 17.6 10.6 12 5 6.4z"},
      {"refresh", "M12 4a8 8 0 017.4 5H17l3.5 4 3.5-4h-2.5A10 10 0 002 12h2a8 8 0 018-8zm8 8a8 8 0 01-15.4 3H7l-3.5-4L0 15h2.6A10 10 0 0022 12z"},
      {"sort", "M3 6h18v2H3zm0 5h12v2H3zm0 5h6v2H3z"},
      {"grid", "M3 3h8v8H3zm10 0h8v8h-8zM3 13h8v8H3zm10 0h8v8h-8z"},
      {"tile", "M3 4h8v4H3zm10 0h8v4h-8zM3 10h8v4H3zm10 0h8v4h-8zM3 16h8v4H3zm10 0h8v4h-8z"},
      {"list", "M3 4h18v4H3zm0 6h18v4H3zm0 6h18v4H3z"},
      {"delete", "M9 3h6l1 1h4v2H4V4h4zM6 7h12l-1 14H7z"},
      {"select_all", "M3 3h18v18H3zm2 2v14h14V5zm2.5 7l1.4-1.4 2.1 2.1 4.6-4.6 1.4 1.4-6 6z"},
      {"tag", "M3 3h8l10 10-8 8L3 11zm4 2.5a1.5 1.5 0 100 3 1.5 1.5 0 000-3z"},
      {"more", "M12 4a2 2 0 110 4 2 2 0 010-4zm0 6a2 2 0 110 4 2 2 0 010-4zm0 6a2 2 0 110 4 2 2 0 010-4z"},
      {"key", "M7 9a5 5 0 019.6-2H23v4h-2v3h-3v-3h-1.4A5 5 0 017 9zm5-2a2 2 0 100 4 2 2 0 000-4z"},
      {"edit", "M3 17.25V21h3.75L17.8 9.94l-3.75-3.75zM20.7 7.04a1 1 0 000-1.41l-2.34-2.34a1 1 0 00-1.41 0l-1.83 1.83 3.75 3.75z"},
      {"check", "M9 16.2L4.8 12l-1.4 1.4L9 19 21 7l-1.4-1.4z"},
      {"cloud_off", "M19.35 10.04A7.5 7.5 0 0012 4c-1.48 0-2.85.43-4 1.17l1.46 1.46A5.5 5.5 0 0117.5 10.5v.5H19a3 3 0 011.66 5.5l1.45 1.45a5 5 0 00-2.76-7.91zM3 5.27l2.75 2.74A6 6 0 006 20h11.73l2 2L21 20.73 4.27 4zM7.73 10l8 8H6a4 4 0 010-8z"},
      {"visibility", "M12 4.5C7 4.5 2.73 7.61 1 12c1.73 4.39 6 7.5 11 7.5s9.27-3.11 11-7.5c-1.73-4.39-6-7.5-11-7.5zM12 17a5 5 0 110-10 5 5 0 010 10zm0-8a3 3 0 100 6 3 3 0 000-6z"},
      {"shield", "M12 1L3 5v6c0 5.55 3.84 10.74 9 12 5.16-1.26 9-6.45 9-12V5z"},
      {"person", "M12 12a4 4 0 100-8 4 4 0 000 8zm0 2c-2.67 0-8 1.34-8 4v2h16v-2c0-2.66-5.33-4-8-4z"},
      {"info", "M12 2a10 10 0 110 20 10 10 0 010-20zm1 15v-6h-2v6zm0-8V7h-2v2z"},
      {"arrow_drop_down", "M7 10l5 5 5-5z"},
      {"import", "M5 18h14v2H5zm6-15h2v8.2l3.6-3.6L18 9l-6 6-6-6 1.4-1.4 3.6 3.6z"},
      {"export", "M5 18h14v2H5zm6-3h2V6.8l3.6 3.6L18 9l-6-6-6 6 1.4 1.4 3.6-3.6z"},
      {"sad", "M12 2a10 10 0 110 20 10 10 0 010-20zm-3.5 6a1.5 1.5 0 100 3 1.5 1.5 0 000-3zm7 0a1.5 1.5 0 100 3 1.5 1.5 0 000-3zM12 13.5c-2.3 0-4.3 1.4-5.1 3.5h2.2a3.5 3.5 0 015.8 0h2.2c-.8-2.1-2.8-3.5-5.1-3.5z"},
  };
  return table;
}

}  // namespace

namespace common {

QString platformAssetName(const QString& platform) {
  if (platform == "Mac OS") return "mac";
  if (platform == "Linux") return "linux";
  if (platform == "Android") return "android";
  return "win";
}

QPixmap getPlatformImage(const QString& platform, int size) {
  if (platform.isEmpty()) {
    // A pixmap with a real size still takes up its room in a layout, which a null one would not.
    QPixmap empty(size, size);
    empty.fill(Qt::transparent);
    return empty;
  }
  return render(asset(platformAssetName(platform) + ".svg"), size, nullptr);
}

}  // namespace common

namespace icon_font {

QPixmap glyph(const QString& font, char32_t codePoint, int size, const QColor& color) {
  // The code point is written as lower-case hex without a prefix, so AddressBook with 0xE602 reads
  // icon_fonts/AddressBook-e602.svg.
  const QByteArray svg = asset(QString("icon_fonts/%1-%2.svg").arg(font).arg(static_cast<uint>(codePoint), 0, 16));
  return svg.isEmpty() ? QPixmap() : render(svg, size, &color);
}

}  // namespace icon_font

namespace peer_icons {

QPixmap icon(const QString& name, int size, const QColor& color) {
  // The prefix is six characters long, so "asset:checkbox-outline.svg" reads checkbox-outline.svg.
  // A file that is not there gives a null pixmap, whereas an unknown plain name below gives the
  // help icon.
  if (name.startsWith("asset:")) return render(asset(name.mid(6)), size, &color);
  auto it = paths().find(name);
  const char* path = it == paths().end() ? paths().at("help") : it->second;
  // The black fill serves only as a mask, since render replaces it with color.
  return render(QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path fill=\"#000\" d=\"") +
                    path + "\"/></svg>",
                size, &color);
}

}  // namespace peer_icons
