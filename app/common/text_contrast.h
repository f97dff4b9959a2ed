#pragma once
// Contrast between a text colour and its background as WCAG measures it, and the colours that keep a text
// readable: a text's opacity raised, or a background darkened, until the ratio is met.
#include <QColor>

namespace common {

constexpr double kReadableContrast = 4.5;
// What an icon that carries meaning needs against its background.
constexpr double kIconContrast = 3.0;

// The colour seen where `over` (with its alpha) lies on the opaque `under`.
QColor composited(const QColor& over, const QColor& under);
// (lighter + 0.05) / (darker + 0.05) of the two colours' relative luminances; alpha is ignored.
double contrastRatio(const QColor& a, const QColor& b);
// The text colour with its alpha raised (never lowered) until, laid on the background, it reads at the ratio.
QColor readableText(const QColor& text, const QColor& background, double ratio = kReadableContrast);
// The opaque colour a muted text or icon shows on the background: the text colour at `alpha`, raised until it
// reads at the ratio.
QColor mutedOn(const QColor& text, int alpha, const QColor& background, double ratio = kReadableContrast);
// The opaque background darkened towards black until the text (with its alpha) reads on it at the ratio.
QColor darkenedUnder(const QColor& background, const QColor& text, double ratio = kReadableContrast);
// The opaque colour moved towards black on a light background, towards white on a dark one, until it reads on the
// opaque background at the ratio.
QColor shadedToRead(const QColor& colour, const QColor& background, double ratio = kReadableContrast);

}  // namespace common
