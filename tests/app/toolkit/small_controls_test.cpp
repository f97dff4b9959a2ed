/*
 * Checks small desktop controls by placing them in a test window, sending them mouse and key
 * events or changing the values they watch, and reading back state, recorded calls or drawn
 * pixels. Widgets are shown and settled before they are measured, so that size and font are final.
 * The keyboard type and the platform resolver are reached through free functions rather than
 * through a window, so they outlast a single test and must be reset after each one. Where a result
 * arrives later, the tests run the event loop until it does.
 */
#include <QApplication>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/common.h"
#include "common/dialog_manager.h"
#include "common/error_views.h"
#include "common/warning_title.h"
#include "desktop/widgets/button.h"
#include "desktop/widgets/dragable_divider.h"
#include "desktop/widgets/kb_layout_type_chooser.h"
#include "engine/reactive_view.h"
#include "qt_test_support.h"
#include "toolkit_fixture.h"

namespace toolkit_test {
namespace {

namespace kb = kb_layout_type_chooser;

// Gives each test a window whose home widget has a layout to receive the control under test.
class SmallControlsTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    window = makeWindow();
    // Given a parent, the layout installs itself there and is owned by it; place() fetches it
    // again through layout().
    new QVBoxLayout(window->home);
  }
  void TearDown() override {
    // Both must be cleared: a leftover resolver would let the chooser open where it should not,
    // and a leftover type would keep it from opening where it should.
    kb::setLocalPlatformResolver({});
    kb::KBLayoutType().set("");
    ToolkitTest::TearDown();
  }
  template <typename W>
  W* place(W* widget) {
    // Adding to the layout makes the home widget the parent and owner, so tests keep the plain
    // pointer and never delete it.
    window->home->layout()->addWidget(widget);
    widget->show();
    settle();
    return widget;
  }
  std::unique_ptr<ToolkitWindow> window;
};

TEST_F(SmallControlsTest, TheDividerReportsSignedDeltasOnlyWhileAButtonIsHeld) {
  std::vector<double> moves;
  auto divider = place(new desktop::DraggableDivider([&](double dx) { moves.push_back(dx); }));
  divider->setFixedHeight(100);
  EXPECT_EQ(divider->width(), 3);
  QImage drawn = divider->grab().toImage();
  // The control is 3 pixels wide: column 1 carries the line, and columns 0 and 2 are the insets,
  // which must look alike.
  EXPECT_NE(drawn.pixel(1, 50), drawn.pixel(0, 50)) << "the line is drawn between its insets";
  EXPECT_EQ(drawn.pixel(0, 50), drawn.pixel(2, 50));
  QTest::mouseMove(divider, QPoint(1, 10));
  QTest::mouseMove(divider, QPoint(2, 20));
  EXPECT_TRUE(moves.empty()) << "hovering does nothing";
  QTest::mousePress(divider, Qt::LeftButton, Qt::NoModifier, QPoint(1, 50));
  // Built by hand so that the event says the left button is held: a move has no button of its own,
  // only the set of held ones. The positions lie outside the narrow control, as they do in a real
  // drag.
  QMouseEvent left(QEvent::MouseMove, QPointF(-4, 50), divider->mapToGlobal(QPointF(-4, 50)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(divider, &left);
  QMouseEvent right(QEvent::MouseMove, QPointF(6, 50), divider->mapToGlobal(QPointF(6, 50)), Qt::NoButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(divider, &right);
  // Each delta runs from the previous position, not from the press: 1 to -4 gives -5, then -4 to 6
  // gives 10. Measured from the press, the second would be 5.
  EXPECT_EQ(moves, (std::vector<double>{-5, 10}));
}

TEST_F(SmallControlsTest, TheFixedWidthButtonShrinksItsLabelDownTo12) {
  auto fits = place(new desktop::FixedWidthButton(window->engine(), "Install", {}));
  EXPECT_EQ(fits->width(), 150);
  EXPECT_EQ(fits->labelFontSize(), 20);
  // Measures with the button's own font at a chosen pixel size, so the test works with whatever
  // font the system supplies.
  auto advance = [&](const QString& text, int size) {
    QFont font = fits->font();
    font.setPixelSize(size);
    return QFontMetrics(font).horizontalAdvance(text);
  };
  // Comes to 150 - 16 - 24 = 110 pixels for the text.
  const int room = 150 - 2 * 8 - 2 * 12;
  for (QString text : {"Install here", "Install it here", "Install it here now"}) {
    auto button = place(new desktop::FixedWidthButton(window->engine(), text.toStdString(), {}));
    int size = button->labelFontSize();
    // Together the two checks pin the size from both sides: a label at 17 must fit at 17 and must
    // not fit at 18. At 12 the first is skipped, since the smallest size may still be too wide,
    // and at 20 the second, since it is the largest.
    if (size > 12) EXPECT_LE(advance(button->text(), size), room) << text.toStdString();
    if (size < 20) EXPECT_GT(advance(button->text(), size + 1), room) << "the largest size that fits";
  }
  auto longest = place(new desktop::FixedWidthButton(
      window->engine(), "A label far too long to fit on one line of this button at any size", {}));
  EXPECT_EQ(longest->labelFontSize(), 12);
}

TEST_F(SmallControlsTest, PressMoveOffAndReleaseRunsNothing) {
  int runs = 0;
  auto button = place(new desktop::FixedWidthButton(window->engine(), "Install", [&] { ++runs; }));
  QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_TRUE(button->pressed.get());
  // The point is far outside the 150-pixel button, and the left button is still held.
  QMouseEvent away(QEvent::MouseMove, QPointF(400, 400), button->mapToGlobal(QPointF(400, 400)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(button, &away);
  EXPECT_FALSE(button->pressed.get()) << "the pressed look clears when moving off";
  QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(400, 400));
  EXPECT_EQ(runs, 0);
  // An ordinary click still runs the action once, so the abandoned press left nothing behind.
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_EQ(runs, 1);
}

TEST_F(SmallControlsTest, TheChooserNeverShowsOnThisPlatform) {
  auto& manager = common::windowDialogManager(window->engine());
  for (const char* platform : {"Mac OS", "Windows", "Linux"}) {
    ASSERT_TRUE(test_support::runTask(kb::showKBLayoutTypeChooserIfNeeded(platform, &manager)));
    EXPECT_FALSE(manager.existing("0")) << platform;
  }
  EXPECT_EQ(kb::KBLayoutType().get(), "");
  // The stored type is not even requested from the core, so the chooser gives up before that step.
  EXPECT_TRUE(argsOf("get_local_kb_layout_type").empty());
}

TEST_F(SmallControlsTest, WithAResolverChoosingNotIsoStoresAndFramesIt) {
  // Lets the chooser open by naming a local platform for one peer; other peers get no name.
  kb::setLocalPlatformResolver([](const std::string& peer) { return peer == "Mac OS" ? "Windows" : ""; });
  auto& manager = common::windowDialogManager(window->engine());
  (void)kb::showKBLayoutTypeChooserIfNeeded("Mac OS", &manager);
  // The task returned by the call above is dropped rather than awaited, so the dialog appears only
  // as the event loop runs.
  ASSERT_TRUE(test_support::pumpUntil([&] { return manager.existing("0"); }));
  settle();
  // The title names the local platform given by the resolver, not the peer's "Mac OS".
  EXPECT_TRUE(findByText<QLabel>(window->view(), QString::fromStdString(common::translate(window->engine(),
                                                                          "Select local keyboard type")) +
                                                     " (Windows)"));
  auto notIso = findByText<QRadioButton>(window->view(), "Not ISO");
  ASSERT_TRUE(notIso);
  clickAt(notIso, QPoint(8, notIso->height() / 2));  // on the indicator
  ASSERT_TRUE(test_support::pumpUntil([&] { return kb::KBLayoutType().get() == "Not ISO"; }));
  settle();
  // The choice goes to the core as well as to the observable; the last call holds the newest
  // value.
  EXPECT_EQ(argsOf("set_local_kb_layout_type").back()[0], "Not ISO");
  EXPECT_TRUE(notIso->isChecked());
  EXPECT_FALSE(findByText<QRadioButton>(window->view(), "ISO")->isChecked());
  EXPECT_TRUE(manager.existing("0")) << "the dialog stays open after a choice";
  pressKey(Qt::Key_Escape);
  EXPECT_FALSE(manager.existing("0"));
  (void)kb::showKBLayoutTypeChooserIfNeeded("Mac OS", &manager);
  test_support::pumpFor(std::chrono::milliseconds(20));
  // A second dialog would be numbered "1", so looking for "0" again would miss it.
  EXPECT_FALSE(manager.existing("1")) << "a stored type is not asked again";
}

// The pixels of the radio's mark (its left 20 columns) near the accent colour.
int accentPixels(QRadioButton* radio) {
  const QImage image = radio->grab().toImage();
  const QColor accent = QColor::fromRgba(0xFF489DFA);
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    // The limit keeps the scan inside images narrower than 20 pixels.
    for (int x = 0; x < std::min(20, image.width()); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Adds up the distances of the three channels, so softened edge pixels count too. The accent
      // is (72, 157, 250); a pixel of (80, 160, 245) is 8 + 3 + 5 = 16 away and counts.
      if (std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) + std::abs(c.blue() - accent.blue()) < 40) {
        ++count;
      }
    }
  }
  return count;
}

TEST_F(SmallControlsTest, TheChosenKeyboardTypeStandsOutInBothLooks) {
  for (auto mode : {common::ThemeMode::light, common::ThemeMode::dark}) {
    SCOPED_TRACE(mode == common::ThemeMode::dark ? "dark" : "light");
    auto shown = makeWindow(mode);
    // Set before the chooser is built, so that it opens with ISO already chosen. The chooser is
    // then called directly, as the "if needed" form would not ask again with a type stored.
    kb::KBLayoutType().set(kb::kIso);
    kb::showKBLayoutTypeChooser("Windows", common::windowDialogManager(shown->engine()));
    QRadioButton* iso = nullptr;
    // The condition also stores the radio it finds, so the pointer is ready once the wait ends.
    ASSERT_TRUE(test_support::pumpUntil([&] { return (iso = findByText<QRadioButton>(shown->view(), "ISO")) != nullptr; }));
    settle();
    auto notIso = findByText<QRadioButton>(shown->view(), "Not ISO");
    ASSERT_TRUE(notIso);
    EXPECT_GE(accentPixels(iso), 30) << "the chosen mark is drawn in the accent colour";
    // Zero means that the mark not chosen has no accent at all, not merely less of it.
    EXPECT_EQ(accentPixels(notIso), 0);
  }
}

// The warning sign is a red triangle with its exclamation mark left open, not a bare triangle.
TEST_F(SmallControlsTest, TheWarningSignShowsItsExclamationMark) {
  auto row = place(new engine::ReactiveView([](engine::ViewBuilder& ui) { common::warningTitleRow(ui, "Warning"); }));
  QLabel* icon = nullptr;
  for (auto* label : row->findChildren<QLabel*>()) {
    // The row holds text labels too; only the icon has a pixmap.
    if (!label->pixmap().isNull()) icon = label;
  }
  ASSERT_TRUE(icon);
  // A fixed size makes the sample points independent of screen scale: (0.5, 0.75) is always pixel
  // (14, 21).
  const QImage sign = icon->pixmap().toImage().scaled(28, 28);
  auto isRed = [&](double fx, double fy) {
    const QColor c = sign.pixelColor(static_cast<int>(fx * 28), static_cast<int>(fy * 28));
    // The alpha test matters because a see-through pixel can still carry red in its colour
    // channels.
    return c.alpha() > 200 && c.red() > 200 && c.green() < 100;
  };
  EXPECT_TRUE(isRed(0.3, 0.8)) << "the triangle's body";
  EXPECT_TRUE(isRed(0.5, 0.25)) << "the triangle's top";
  EXPECT_FALSE(isRed(0.5, 0.5)) << "the mark's bar";
  EXPECT_FALSE(isRed(0.5, 0.75)) << "the mark's dot";
  EXPECT_FALSE(isRed(0.1, 0.2)) << "outside the triangle";
}

TEST_F(SmallControlsTest, TheErrorBannerHidesWithoutAnErrorOrWhileLoading) {
  engine::Observable<std::string> error{""};
  engine::Observable<bool> loading{false};
  auto banner = place(common::buildErrorBanner(window->engine(), [&] { error.set(""); }, error, loading));
  // The returned widget is shown by place(), so visibility is read from the named box inside it,
  // which is what comes and goes.
  auto box = banner->findChild<QWidget*>("errorBanner");
  ASSERT_TRUE(box);
  EXPECT_FALSE(box->isVisible());
  error.set("Wrong Password");
  ASSERT_TRUE(test_support::pumpUntil([&] { return box->isVisible(); }));
  // Loading hides the box without clearing the error, so it returns below when loading ends, with
  // no new error set.
  loading.set(true);
  ASSERT_TRUE(test_support::pumpUntil([&] { return !box->isVisible(); }));
  loading.set(false);
  ASSERT_TRUE(test_support::pumpUntil([&] { return box->isVisible(); }));
  // The close button hides nothing by itself here: it runs the callback, which clears the error,
  // and the box follows that value.
  click(box->findChild<QToolButton*>());
  ASSERT_TRUE(test_support::pumpUntil([&] { return !box->isVisible(); }));
  EXPECT_EQ(error.get(), "");
}

}  // namespace
}  // namespace toolkit_test
