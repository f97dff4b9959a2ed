#pragma once
// The pictures of the peer panel: platform icons, the icon fonts' glyphs and small one-colour icons.
#include <QColor>
#include <QPixmap>
#include <QString>

namespace common {

// "mac", "linux", "android", or "win" for any other non-empty platform text; exact and case-sensitive.
QString platformAssetName(const QString& platform);
// The platform's icon, size by size; an empty platform gives an empty (transparent) box of that size.
QPixmap getPlatformImage(const QString& platform, int size = 50);

}  // namespace common

namespace icon_font {

// The glyph of an icon font at a code point ("AddressBook" 0xE602, "DeviceGroup" 0xE748), in one colour;
// a null pixmap for a glyph the program does not carry.
QPixmap glyph(const QString& font, char32_t codePoint, int size, const QColor& color);

}  // namespace icon_font

namespace peer_icons {

// A one-colour icon by name: "clock", "star", "star_border", "compass", "help", "search", "close", "refresh", "sort",
// "grid", "tile", "list", "delete", "select_all", "tag", "more", "key", "edit", "check", "cloud_off",
// "visibility", "shield", "person", "info", "arrow_drop_down", "import", "export", "sad"; a file under assets/ by
// "asset:" and its name.
QPixmap icon(const QString& name, int size, const QColor& color);

}  // namespace peer_icons
