/*
 * Computes contrast from relative luminance and searches for colours that reach a wanted ratio.
 * One search raises a text's alpha, the other blends a colour towards black or white. Both go in
 * small steps, test after each one and stop at the first that passes, so the result stays near the
 * given colour.
 */
#include "common/text_contrast.h"

#include <cmath>

namespace common {
namespace {

// Undoes the sRGB curve, which is a straight line near black: channel 10 (0.039) takes the line,
// 11 (0.043) the power.
double linear(int channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour) {
  return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) + 0.0722 * linear(colour.blue());
}

// At t 0 the result is a, at 1 it is b, and it is opaque: 0 towards 255 at 0.05 gives 13.
QColor mixed(const QColor& a, const QColor& b, double t) {
  auto channel = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
  return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()));
}

// The opaque colour moved towards the end in steps of 5 % until it reads.
template <typename Reads>
QColor shadedTowards(const QColor& colour, const QColor& end, Reads reads) {
  QColor shaded = colour;
  shaded.setAlpha(255);
  // Each step blends from the original colour, so the steps do not compound. If none passes, the
  // last one tried is returned.
  for (double t = 0.05; t <= 1.0 && !reads(shaded); t += 0.05) shaded = mixed(colour, end, t);
  return shaded;
}

}  // namespace

QColor composited(const QColor& over, const QColor& under) { return mixed(under, over, over.alphaF()); }

double contrastRatio(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableText(const QColor& text, const QColor& background, double ratio) {
  QColor raised = text;
  // The step is capped, so 252 goes to 255. A fully opaque text is returned even where it misses
  // the ratio.
  for (int alpha = text.alpha(); alpha < 255 && contrastRatio(composited(raised, background), background) < ratio;) {
    alpha = std::min(255, alpha + 5);
    raised.setAlpha(alpha);
  }
  return raised;
}

QColor mutedOn(const QColor& text, int alpha, const QColor& background, double ratio) {
  QColor muted = text;
  muted.setAlpha(alpha);
  return composited(readableText(muted, background, ratio), background);
}

QColor darkenedUnder(const QColor& background, const QColor& text, double ratio) {
  return shadedTowards(background, Qt::black,
                       [&](const QColor& darker) { return contrastRatio(composited(text, darker), darker) >= ratio; });
}

QColor shadedToRead(const QColor& colour, const QColor& background, double ratio) {
  // The end with more contrast wins: on grey 128 black reaches about 5.3 and white 3.9, so the
  // colour is darkened.
  const bool light = contrastRatio(Qt::black, background) >= contrastRatio(Qt::white, background);
  const QColor end = light ? Qt::black : Qt::white;
  return shadedTowards(colour, end, [&](const QColor& shaded) { return contrastRatio(shaded, background) >= ratio; });
}

}  // namespace common
