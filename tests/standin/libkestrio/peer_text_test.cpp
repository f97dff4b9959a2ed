// The simulated peer's line of typed text.
#include <gtest/gtest.h>

#include "libkestrio/peer_text.h"

namespace kestrio::standin {
namespace {

TEST(PeerText, KeepsTheLastCharactersAndLeavesOutControlCharacters) {
  struct Case {
    std::vector<std::string> typed;
    std::string shown;
  };
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::vector<std::string> letters;
  for (char c : alphabet) letters.emplace_back(1, c);
  std::vector<std::string> umlauts(40, "\xC3\xBC");  // ü: two bytes each
  std::string lastUmlauts;
  // The limit counts characters and not bytes, so the expected text is twice as many bytes long as
  // the limit.
  for (size_t i = 0; i < kTypedTextLimit; ++i) lastUmlauts += "\xC3\xBC";
  // A backspace is left out like the other control characters and does not erase the "a" before
  // it. An empty string adds nothing.
  const Case cases[] = {
      {{"h", "i"}, "hi"},
      {{"a", "\r", "\b", "\t", "\x7F", "", "b"}, "ab"},
      {letters, alphabet.substr(alphabet.size() - kTypedTextLimit)},
      {umlauts, lastUmlauts},
  };
  for (const Case& c : cases) {
    std::string typed;
    for (const std::string& character : c.typed) appendTypedText(typed, character);
    EXPECT_EQ(typed, c.shown);
  }
}

TEST(PeerText, DrawsLightDotsOnAPlainBandAtLeast24PixelsHigh) {
  const int width = 400;
  const int height = 100;
  // Four bytes a pixel, all of a middle grey that neither the dots, above 200, nor the band, below
  // 64, can be confused with.
  std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 4, 128);
  drawTypedText(picture, width, height, 10, 20, "I");
  auto shade = [&](int x, int y) { return picture[(static_cast<size_t>(y) * width + x) * 4]; };
  int top = height;
  // Stays at -1 if no light dot is found, which the assertion below catches.
  int bottom = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (shade(x, y) > 200) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  ASSERT_GE(bottom, 0) << "the letter is drawn";
  EXPECT_GE(bottom - top + 1, 24) << "the letter is large enough to read";
  EXPECT_GE(kTypedTextBandHeight, 24);
  // The second point is in the band's last row, 200 pixels to the right and well clear of the
  // single letter.
  EXPECT_EQ(shade(10, 20), shade(10 + 200, 20 + kTypedTextBandHeight - 1)) << "a plain background";
  EXPECT_LT(shade(10, 20), 64);
  EXPECT_EQ(shade(5, 20), 128) << "nothing left of the band";
  // Just five pixels are left each way, so the drawing has to stop at the edges and not write past
  // the buffer.
  drawTypedText(picture, width, height, width - 5, height - 5, "xyz");  // cut at the picture's edge
}

}  // namespace
}  // namespace kestrio::standin
