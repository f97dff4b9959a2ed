/*
 * Escapes markup-like text into a pre-wrap paragraph, which keeps its spaces and line breaks.
 */
#include "common/plain_tool_tip.h"

#include <QTextDocument>

namespace common {

QString plainToolTip(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  return "<p style=\"white-space: pre-wrap\">" + text.toHtmlEscaped() + "</p>";
}

}  // namespace common
