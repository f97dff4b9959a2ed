#pragma once
// A tool tip draws its text as markup when the text looks like markup. Texts from peers, servers and users
// go through plainToolTip, so that they show as they are.
#include <QString>

namespace common {

// The text itself when a tool tip shows it as it is; else the same text escaped inside markup.
QString plainToolTip(const QString& text);

}  // namespace common
