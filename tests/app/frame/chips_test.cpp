// The chips of the strip: their lines, the selected look, the close button, the context menu; the pages
// behind them and the bar in full screen.
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTest>
#include <QTextDocument>

#include "common/theme.h"
#include "desktop/widgets/right_menu.h"
#include "frame_fixture.h"
#include "models/state_model.h"

namespace frame_test {
namespace {

// Adds nothing to the fixture but gives these tests a suite name of their own.
class ChipsTest : public FrameTest {};

// One flag for each chip, in the order of the strip, so a whole row can be compared at once.
std::vector<bool> dividers(desktop::DesktopTab* frame) {
  std::vector<bool> lines;
  for (auto chip : frame->strip()->chips()) lines.push_back(chip->showsDivider());
  return lines;
}

TEST_F(ChipsTest, ALineFollowsEveryChipButTheSelectedOneAndTheOneBeforeIt) {
  engine::Engine& window = remoteWith({"A", "B", "C"});
  auto frame = frameIn(window);
  ASSERT_TRUE(frame);
  auto controller = controllerOf(window);
  struct Case {
    int64_t selected;
    std::vector<bool> lines;
  };
  // With chip 2 selected, chip 2 and its neighbour chip 1 lose their lines and only chip 0 keeps
  // one. With chip 0 selected there is no chip before it, so just its own line is missing.
  for (const Case& c : {Case{2, {true, false, false}}, Case{0, {false, true, true}}, Case{1, {false, false, true}}}) {
    controller->jumpTo(c.selected);
    settle();
    EXPECT_EQ(dividers(frame), c.lines) << "selected " << c.selected;
    auto chips = frame->strip()->chips();
    ASSERT_EQ(chips.size(), 3u);
    for (size_t i = 0; i < chips.size(); ++i) EXPECT_EQ(chips[i]->isSelected(), int64_t(i) == c.selected);
    EXPECT_EQ(chips[0]->height(), 28);
  }
}

TEST_F(ChipsTest, TheCloseButtonShowsOnlyWhileAClosableChipIsHovered) {
  engine::Engine& window = remoteWith({"A", "B"});
  auto controller = controllerOf(window);
  int closedByHandler = 0;
  // This handler only counts and leaves the tab in place, so the length shows whether the chip
  // removed the tab by itself.
  auto withHandler = tab("C", [&] { ++closedByHandler; });
  auto fixed = tab("D");
  fixed.closable = false;
  controller->add(std::move(withHandler));
  controller->add(std::move(fixed));
  // The new tabs get their chips while events run, so the strip is looked at only after this.
  settle();
  auto frame = frameIn(window);
  // Looks the chip up anew at each use instead of keeping a pointer, because removing a tab takes
  // its chip away. An unknown key gives null, which the last check relies on.
  auto chip = [&](const std::string& key) { return frame->strip()->chip(key); };

  EXPECT_FALSE(chip("B")->closeButtonShown());
  hover(chip("B"), true);
  EXPECT_TRUE(chip("B")->closeButtonShown());
  hover(chip("B"), false);
  EXPECT_FALSE(chip("B")->closeButtonShown());
  hover(chip("D"), true);
  EXPECT_FALSE(chip("D")->closeButtonShown()) << "not closable";

  // A hidden close button is no button: the click selects the chip.
  click(chip("A")->closeButton());
  settle();
  // All four tabs are still there, so the click on A went to the chip and not to its hidden
  // button.
  EXPECT_EQ(controller->length(), 4);
  EXPECT_EQ(controller->state.get().selected, 0);

  hover(chip("C"), true);
  // The hover before this click matters: without it the button would be hidden and the click would
  // select the chip instead.
  click(chip("C")->closeButton());
  settle();
  EXPECT_EQ(closedByHandler, 1) << "the tab's own close";
  // C is still open because its handler took the place of the removal and did nothing but count.
  EXPECT_EQ(controller->length(), 4);

  hover(chip("B"), true);
  click(chip("B")->closeButton());
  settle();
  EXPECT_EQ(closedByHandler, 1);
  ASSERT_EQ(controller->length(), 3) << "without a close of its own the chip removes its tab";
  EXPECT_EQ(frame->strip()->chip("B"), nullptr);
}

TEST_F(ChipsTest, ARightClickOpensTheMenuOnlyWithAMenuBuilderAndNeverForTouch) {
  engine::Engine& window = remoteWith({"A", "B"});
  auto remote = frameIn(window);
  QWidget* a = remote->strip()->chip("A");
  // This window has tabs and chips like the one below; what it lacks is the builder, so the click
  // has nothing to open.
  click(a, a->rect().center(), Qt::RightButton);
  settle();
  EXPECT_TRUE(tabbar_widget::openMenus(window).empty()) << "the remote window builds no menu";

  // A frame with a menu builder, as the terminal window has.
  auto controller = std::make_shared<common::DesktopTabController>(window, common::DesktopTabType::terminal);
  controller->add(tab("T1"));
  std::vector<std::string> asked;
  desktop::DesktopTabOptions options;
  // Records the key it is asked for, so the test can tell a builder that was not called from a
  // menu that was not shown. The second argument is not needed here.
  options.tabMenuBuilder = [&](const std::string& key, std::function<void()>) -> QWidget* {
    asked.push_back(key);
    return new QLabel("menu of " + QString::fromStdString(key));
  };
  auto frame = new desktop::DesktopTab(window, controller, options);
  // From here the view owns the frame. The test still deletes it by hand at the end, because the
  // builder refers to the local list of keys, which must outlive the frame.
  frame->setParent(window.view());
  frame->resize(800, 400);
  frame->show();
  settle();
  QWidget* t1 = frame->strip()->chip("T1");
  ASSERT_TRUE(t1);

  // The touch device is handed over to the caller, and the unique_ptr frees it after the event
  // that points to it is done with.
  std::unique_ptr<QPointingDevice> touch(QTest::createTouchDevice());
  QPointF at = t1->rect().center();
  // The event carries the right button just like the mouse click below. Only its device differs,
  // so the device is what must decide that no menu opens.
  QMouseEvent touchPress(QEvent::MouseButtonPress, at, t1->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                         Qt::NoModifier, touch.get());
  QApplication::sendEvent(t1, &touchPress);
  settle();
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(tabbar_widget::openMenus(window).empty()) << "a touch press never opens the menu";

  click(t1, t1->rect().center(), Qt::RightButton);
  settle();
  EXPECT_EQ(asked, std::vector<std::string>{"T1"});
  auto menus = tabbar_widget::openMenus(window);
  ASSERT_EQ(menus.size(), 1u);
  // The cast relies on the builder above, which makes a QLabel for each menu.
  EXPECT_EQ(static_cast<QLabel*>(menus[0])->text(), "menu of T1");
  delete frame;
}

TEST_F(ChipsTest, AppendedTabsKeepTheirPagesAcrossSwitchesAndARemovalRebuildsThem) {
  engine::Engine& window = remoteWith({"A", "B", "C"});
  auto frame = frameIn(window);
  auto controller = controllerOf(window);
  // Kept as pointers: the checks below compare addresses, so a page rebuilt with the same content
  // would count as a different one.
  std::vector<QWidget*> pages = frame->pages();
  ASSERT_EQ(pages.size(), 3u);
  for (int64_t i : {2, 0, 1}) {
    controller->jumpTo(i);
    // The page area follows the controller with a delay, so the test waits for the index before it
    // compares the widget.
    ASSERT_TRUE(Windows::waitFor([&] { return frame->pageArea()->currentIndex() == i; }));
    EXPECT_EQ(frame->pageArea()->currentWidget(), controller->state.get().tabs[size_t(i)].page);
  }
  EXPECT_EQ(frame->pages(), pages) << "the same page objects";
  controller->add(tab("D"));
  settle();
  ASSERT_EQ(frame->pages().size(), 4u);
  // Compares just the first three pages with the old ones; the fourth belongs to the new tab. The
  // size is asserted first so that the comparison has enough elements to read.
  EXPECT_TRUE(std::equal(pages.begin(), pages.end(), frame->pages().begin()));
  controller->remove(0);
  settle();
  // The expected pages are read from the controller after the removal, since rebuilt pages have
  // new addresses and the old pointers can no longer be used.
  std::vector<QWidget*> rest;
  for (const auto& t : controller->state.get().tabs) rest.push_back(t.page);
  EXPECT_EQ(frame->pages(), rest);
  EXPECT_EQ(frame->pageArea()->count(), 3);
}

TEST_F(ChipsTest, FullScreenRemovesTheBarAndLeavingItBringsItBack) {
  engine::Engine& window = remoteWith({"A"});
  auto frame = frameIn(window);
  EXPECT_TRUE(frame->titleBar()->isVisible());
  EXPECT_EQ(frame->titleBar()->height(), 28);
  state_model::stateGlobal(window).setFullscreen(true);
  settle();
  EXPECT_FALSE(frame->titleBar()->isVisible());
  // The bar was 28 high. The pages must move up into that space, not leave a gap where it stood.
  EXPECT_EQ(frame->pageArea()->geometry().top(), 0) << "the pages take the whole window";
  state_model::stateGlobal(window).setFullscreen(false);
  settle();
  EXPECT_TRUE(frame->titleBar()->isVisible());
}

TEST_F(ChipsTest, TheMainWindowShowsNoChipForItsHomeAndBothOnceSettingsOpen) {
  auto frame = frameIn(windows->main());
  ASSERT_TRUE(frame);
  // The home tab exists but gets no chip while it is alone. Opening the settings gives the window
  // a second tab, and then both are shown.
  EXPECT_TRUE(frame->strip()->chips().empty());
  EXPECT_EQ(frame->titleBar()->height(), 27) << "and a divider line of 1";
  auto icons = widgetsOf<common::ActionIcon>(frame);
  // The icon is found by its message because it has no other mark to tell it from the rest of the
  // bar's icons.
  auto settings = std::find_if(icons.begin(), icons.end(), [](auto i) { return i->message() == "Settings"; });
  ASSERT_NE(settings, icons.end());
  click(*settings);
  settle();
  auto chips = frame->strip()->chips();
  ASSERT_EQ(chips.size(), 2u);
  EXPECT_EQ(chips[0]->labelView()->text(), "Home");
  EXPECT_EQ(chips[1]->labelView()->text(), "Settings");
  EXPECT_TRUE(chips[0]->labelView()->toolTip().isEmpty()) << "main-window labels are translated, no tooltip";
  EXPECT_TRUE(chips[1]->isSelected());

  // Each chip shows its icon, in the selected colour on the current one only.
  const common::TabbarTheme& theme = common::MyTheme::tabbar(windows->main());
  // Takes the first fully opaque pixel of a chip's pixmaps as the icon's colour. Pixels at smooth
  // edges are partly transparent and are skipped. An opaque pixel has its alpha bits set and
  // cannot be 0, so 0 can stand for "nothing found yet" and ends up in the list when a chip has no
  // icon.
  auto iconColours = [&] {
    std::vector<QRgb> colours;
    for (auto* chip : frame->strip()->chips()) {
      QRgb seen = 0;
      for (auto* label : widgetsOf<QLabel>(chip)) {
        const QImage image = label->pixmap().toImage();
        for (int y = 0; y < image.height() && !seen; ++y) {
          for (int x = 0; x < image.width() && !seen; ++x) {
            if (qAlpha(image.pixel(x, y)) == 255) seen = image.pixel(x, y);
          }
        }
      }
      colours.push_back(seen);
    }
    return colours;
  };
  // These values include alpha, so they can equal a found pixel only if the theme's icon colours
  // are opaque.
  const QRgb on = theme.selectedTabIconColor.rgba(), off = theme.unselectedTabIconColor.rgba();
  EXPECT_EQ(iconColours(), (std::vector<QRgb>{off, on}));
  click(frame->strip()->chips()[0]);
  // The chips draw their icons again once the selection has moved.
  Windows::waitFor([&] { return iconColours() == std::vector<QRgb>{on, off}; });
  EXPECT_TRUE(frame->strip()->chips()[0]->isSelected());
  EXPECT_EQ(iconColours(), (std::vector<QRgb>{on, off}));
}

TEST_F(ChipsTest, ChipContentIconLabelWidthAndTabBuilder) {
  engine::Engine& window = remoteWith({"A"});
  auto controller = std::make_shared<common::DesktopTabController>(window, common::DesktopTabType::viewCamera);
  QPixmap square(18, 18);
  square.fill(Qt::black);
  auto both = tab("both");
  both.selectedIcon = QIcon(square);
  both.unselectedIcon = QIcon(square);
  // Gets the selected icon but not the unselected one, to show that half a pair draws nothing.
  auto one = tab("one");
  one.selectedIcon = QIcon(square);
  auto wide = tab(std::string(80, 'w'));
  controller->add(std::move(both));
  controller->add(std::move(one));
  controller->add(std::move(wide));
  std::vector<std::string> built;
  desktop::DesktopTabOptions options;
  options.maxLabelWidth = 100;
  auto frame = new desktop::DesktopTab(window, controller, options);
  frame->setParent(window.view());
  frame->resize(1200, 300);
  frame->show();
  settle();
  // Counts the labels that hold a pixmap. The text label is a QLabel too, but without a pixmap it
  // adds 0.
  auto icons = [&](const std::string& key) {
    int n = 0;
    for (auto label : widgetsOf<QLabel>(frame->strip()->chip(key))) n += label->pixmap().isNull() ? 0 : 1;
    return n;
  };
  EXPECT_EQ(icons("both"), 1);
  EXPECT_EQ(icons("one"), 0) << "an icon only when both are set";
  QLabel* label = frame->strip()->chip(std::string(80, 'w'))->labelView();
  // Eighty wide letters cannot fit in 100 pixels, so the limit is sure to cut this label.
  EXPECT_LE(label->width(), 100);
  EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << "cut with an ellipsis";
  EXPECT_EQ(label->toolTip(), QString(80, 'w')) << "the whole label as tooltip";
  // The first frame goes before a second one is made for the same controller; the tabs stay in the
  // controller.
  delete frame;

  // With a tab builder the chip shows what it makes of the views.
  options.tabBuilder = [&](const std::string& key, QWidget* icon, QWidget* text, const common::TabThemeConf& conf) {
    // Each call leaves a note such as "both:18:icon". The last part is missing when the icon
    // pointer is null, as it is for "one".
    built.push_back(key + ":" + std::to_string(conf.iconSize) + (icon ? ":icon" : ""));
    auto box = new QWidget;
    auto row = new QHBoxLayout(box);
    row->addWidget(new QLabel("built"));
    // Adding the text view to the layout makes it a child of the box, so it lives and dies with
    // the chip's content.
    row->addWidget(text);
    // The icon view is not placed in the box, so the builder frees it here. Deleting a null
    // pointer does nothing, which covers the tab without icons.
    delete icon;
    return box;
  };
  frame = new desktop::DesktopTab(window, controller, options);
  frame->setParent(window.view());
  frame->show();
  settle();
  // Looks for the notes anywhere in the list, so the test does not depend on how often or in what
  // order the builder is called.
  EXPECT_NE(std::find(built.begin(), built.end(), "both:18:icon"), built.end());
  EXPECT_NE(std::find(built.begin(), built.end(), "one:18"), built.end());
  auto texts = widgetsOf<QLabel>(frame->strip()->chip("one"));
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](QLabel* l) { return l->text() == "built"; }));
  delete frame;
}

// The window's style sheet gives the label its font only once it is in the window: the cut follows it.
TEST_F(ChipsTest, ALongLabelIsCutAtItsEndInTheFontItIsShownWith) {
  const std::string name = "Office desktop of the accounting department on the second floor";
  engine::Engine& remote = remoteWith({"123456789", name});
  settle();
  desktop::TabChip* chip = frameIn(remote)->strip()->chip(name);
  ASSERT_TRUE(chip);
  QLabel* label = chip->labelView();
  EXPECT_LE(label->width(), desktop::kDefaultMaxLabelWidth);
  EXPECT_TRUE(label->text().startsWith("Office")) << label->text().toStdString();
  EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
  // Measures the text with the font the label has now, after events have run. A cut made with a
  // narrower font would pass the checks above but fail here.
  EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
      << "nothing is cut off at the label's sides";
}

// A chip's hover text is its label as it is, also where the label looks like markup.
TEST_F(ChipsTest, TheHoverTextShowsTheLabelAsItIs) {
  // Covers a plain tag, a tag that would load a local file, tags with a line break between them,
  // and an ampersand without any tag.
  const std::vector<std::string> labels{"<b>Front desk</b>", "a <img src=\"file:///etc/hostname\">", "<i>x</i>\n<u>y</u>",
                                        "Tom & Jerry"};
  engine::Engine& remote = remoteWith(labels);
  settle();
  for (const std::string& label : labels) {
    SCOPED_TRACE(label);
    desktop::TabChip* chip = frameIn(remote)->strip()->chip(label);
    ASSERT_TRUE(chip);
    const QString tip = chip->labelView()->toolTip();
    QTextDocument shown;
    // Tooltips that look like rich text are drawn as such, so the same question decides here how
    // to read the tip. The check then compares what a user would see and leaves the way of
    // escaping open. The line break counts as well: in HTML a bare newline shows as a space, so
    // the third label needs more than escaped brackets.
    if (Qt::mightBeRichText(tip)) {
      shown.setHtml(tip);
    } else {
      shown.setPlainText(tip);
    }
    EXPECT_EQ(shown.toPlainText().toStdString(), label);
  }
}

TEST_F(ChipsTest, TheInstallPageShowsNoChips) {
  // Uses the main window like the home test, but with a controller of another type.
  auto controller = std::make_shared<common::DesktopTabController>(windows->main(), common::DesktopTabType::install);
  controller->add(tab("install"));
  // A second tab, because a single one would show no chip in the main window anyway. With two, the
  // missing chips come from the type of the controller.
  controller->add(tab("more"));
  auto frame = new desktop::DesktopTab(windows->main(), controller);
  frame->setParent(windows->main().view());
  frame->show();
  settle();
  EXPECT_TRUE(frame->strip()->chips().empty());
  EXPECT_EQ(frame->titleBar()->height(), 27);
  delete frame;
}

}  // namespace
}  // namespace frame_test
