/*
 * Checks small widget helpers on their own, without a window or an engine: a widget filled by a
 * coroutine's result, the tint for vector images, the colour of disabled text, a radio row and the
 * icon loader. The coroutines answer after a short delay, so the state before and after the result
 * can both be seen.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QTemporaryDir>

#include <qcoro/qcorotimer.h>

#include "common/view_helpers.h"
#include "qt_test_support.h"

namespace {

QCoro::Task<std::optional<int>> later(std::optional<int> value) {
  co_await QCoro::sleepFor(std::chrono::milliseconds(10));
  co_return value;
}

QCoro::Task<std::optional<int>> failing() {
  // The delay puts the throw at a time when the widget is already waiting for the result.
  co_await QCoro::sleepFor(std::chrono::milliseconds(10));
  throw std::runtime_error("no answer");
}

TEST(ViewHelpers, FutureBuilderShowsOnlyAValue) {
  auto shown = [](const int& v) { return new QLabel(QString::number(v)); };
  std::unique_ptr<QWidget> value(common::futureBuilder<int>(later(5), shown));
  std::unique_ptr<QWidget> none(common::futureBuilder<int>(later(std::nullopt), shown));
  std::unique_ptr<QWidget> failed(common::futureBuilder<int>(failing(), shown));
  // The event loop has not run since the widgets were made, so no timer can have fired yet.
  EXPECT_EQ(value->findChild<QLabel*>(), nullptr) << "empty before the result";
  ASSERT_TRUE(test_support::pumpUntil([&] { return value->findChild<QLabel*>() != nullptr; }));
  EXPECT_EQ(value->findChild<QLabel*>()->text(), "5");
  // The other two finish after the same 10 ms; this leaves them time to add a label wrongly before
  // they are checked.
  test_support::pumpFor(std::chrono::milliseconds(30));
  EXPECT_EQ(none->findChild<QLabel*>(), nullptr);
  EXPECT_EQ(failed->findChild<QLabel*>(), nullptr);
}

TEST(ViewHelpers, SvgColorTintsWithSourceIn) {
  EXPECT_FALSE(common::svgColor(std::nullopt));
  QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setPixelColor(1, 1, Qt::black);
  // With SourceIn the colour replaces the image's own while the image's alpha is kept, so the
  // opaque black pixel turns red.
  QImage tinted = common::svgColor(QColor(Qt::red))->apply(QPixmap::fromImage(image)).toImage();
  EXPECT_EQ(tinted.pixelColor(1, 1), QColor(Qt::red));
  EXPECT_EQ(tinted.pixelColor(0, 0).alpha(), 0) << "transparent stays transparent";
}

TEST(ViewHelpers, DisabledTextIsSixtyPercentOfTheText) {
  test_support::ensureQtApp();
  QWidget view;
  // Enabled text gets no colour of its own and so keeps the palette's.
  EXPECT_FALSE(common::disabledTextColor(&view, true));
  auto color = common::disabledTextColor(&view, false);
  ASSERT_TRUE(color);
  EXPECT_EQ(color->rgb(), view.palette().color(QPalette::WindowText).rgb());
  // Alpha is stored in whole steps, so 0.6 is met only nearly.
  EXPECT_NEAR(color->alphaF(), 0.6, 0.01);
}

TEST(ViewHelpers, RadioRowReportsItsValueWhenChosen) {
  test_support::ensureQtApp();
  std::string chosen;
  // The row's own value is "dark" and the current one "light", so it starts unchecked and the
  // click is a real change.
  std::unique_ptr<QWidget> row(common::getRadio(new QLabel("Dark"), "dark", "light", [&](const std::string& v) { chosen = v; }));
  auto radio = row->findChild<QRadioButton*>();
  ASSERT_TRUE(radio);
  EXPECT_FALSE(radio->isChecked());
  radio->click();
  EXPECT_EQ(chosen, "dark");
}

TEST(ViewHelpers, IconFallsBackToTheVectorAsset) {
  test_support::ensureQtApp();
  QTemporaryDir dir;
  QFile svg(dir.path() + "/icon.svg");
  ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
  svg.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8" fill="#ff0000"/></svg>)");
  // Closing writes the buffered bytes to the disk, where loadIcon reads them.
  svg.close();
  QPixmap icon = common::loadIcon(32, dir.path());
  EXPECT_EQ(icon.size(), QSize(32, 32));
  // The centre of the 32-pixel icon is away from edges that scaling could blend.
  EXPECT_EQ(icon.toImage().pixelColor(16, 16), QColor(Qt::red));
  QPixmap png(16, 16);
  png.fill(Qt::blue);
  ASSERT_TRUE(png.save(dir.path() + "/icon.png"));
  // With both files present the PNG wins. It is 16 pixels wide, so a blue pixel at 16, 16 also
  // proves that it was scaled up.
  EXPECT_EQ(common::loadIcon(32, dir.path()).toImage().pixelColor(16, 16), QColor(Qt::blue));
}

}  // namespace
