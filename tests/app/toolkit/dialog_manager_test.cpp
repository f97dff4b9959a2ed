/*
 * Exercises modal dialogs from the awaiting caller's side: each test shows dialogs through a
 * manager, lets the loop settle, acts by mouse, key, scope or dismissal, and then checks the value
 * the caller receives. A dialog lives in three places that must stay in step: the manager's tags,
 * the overlay's entries and the window's back-button interceptors. Closing through a scope can
 * deliver a value; dismissal, or the loss of the overlay, window or manager, delivers none.
 * Callers resume through the event loop, so results are pumped for, while tags can be checked
 * straight away. Several tests delete the objects in a chosen order while a coroutine is still
 * waiting.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QApplication>

#include "common/common.h"
#include "common/custom_alert_dialog.h"
#include "common/dialog_manager.h"
#include "common/overlay_host.h"
#include "common/widgets/dialog_fields.h"
#include "common/widgets/text_controller.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "dialog_outcome.h"
#include "qt_test_support.h"
#include "toolkit_fixture.h"

namespace toolkit_test {
namespace {

using common::CustomAlertDialog;
using common::DialogScope;
using common::OverlayDialogManager;

// A dialog whose OK closes with 1 and whose Cancel closes with none.
OverlayDialogManager::Builder<int> okCancel(const QString& text, bool withSubmit = true, bool withCancel = true) {
  // The builder keeps copies of its arguments because it is run after okCancel has returned. The
  // content and actions lambdas inside capture by reference instead, so they may run only during
  // the builder's own call.
  return [=](const DialogScope<int>& scope) {
    // The scope is copied into both actions, since they run on later clicks and keys.
    auto ok = [scope] { scope.close(1); };
    auto cancel = [scope] { scope.close(); };
    return common::customAlertDialog(scope.ui(), {
        .content = [&](engine::ViewBuilder& ui) { ui.add<QLabel>()->setText(text); },
        .actions =
            [&](engine::ViewBuilder& ui) {
              // Cancel comes first and is therefore the first stop for Tab, which the Enter test
              // relies on.
              common::dialogButton(ui, scope.window(), "Cancel", cancel, {.isOutline = true});
              common::dialogButton(ui, scope.window(), "OK", ok);
            },
        .onSubmit = withSubmit ? std::function<void()>(ok) : nullptr,
        .onCancel = withCancel ? std::function<void()>(cancel) : nullptr,
    });
  };
}

// Gives each test a fresh window with its own manager, so untagged dialogs start again at "0".
class DialogManagerTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    window = makeWindow();
  }
  // This manager belongs to the window. Tests about session managers build one of their own on the
  // same engine.
  OverlayDialogManager& manager() { return common::windowDialogManager(window->engine()); }
  QWidget* dialogWithText(const QString& text) { return findByText<QLabel>(window->view(), text); }
  std::unique_ptr<ToolkitWindow> window;
};

// The tags are checked before the loop has run, so they are registered within show itself; the
// label is looked for after settle.
TEST_F(DialogManagerTest, UntaggedDialogsCountFromZeroAndTheLoadingDialogTakesTheNext) {
  auto first = watch(manager().show(okCancel("first")));
  auto second = watch(manager().show(okCancel("second")));
  EXPECT_TRUE(manager().existing("0"));
  EXPECT_TRUE(manager().existing("1"));
  EXPECT_EQ(manager().showLoading("Connecting..."), "2");
  EXPECT_TRUE(manager().existing("2"));
  settle();
  EXPECT_TRUE(dialogWithText("first"));
  EXPECT_FALSE(first->done);
}

TEST_F(DialogManagerTest, WithoutAnOverlayShowFailsAndKeepsTheCounter) {
  // A bare view controller has no overlay under the engine's global key, which is what makes the
  // first show fail.
  auto bare = std::make_unique<engine::ViewController>(QStringList{}, nullptr);
  OverlayDialogManager alone(bare->engine());
  auto plain = [](const DialogScope<int>& scope) {
    return common::customAlertDialog(scope.ui(), {.content = [](engine::ViewBuilder& ui) { ui.add<QLabel>(); }});
  };
  auto failed = watch(alone.show<int>(plain));
  settle();
  ASSERT_TRUE(failed->done);
  // The failure reaches the awaiting caller as an error, which sets it apart from a dialog that
  // was closed with none.
  EXPECT_EQ(failed->error, common::kNoOverlayError);
  EXPECT_FALSE(alone.existing("0"));
  QWidget root;
  // Hosting an overlay under that same key is enough: the same manager can show from here on, with
  // no further set-up.
  common::OverlayHost host(&root, common::globalKey(bare->engine()));
  auto shown = watch(alone.show<int>(plain));
  EXPECT_TRUE(alone.existing("0")) << "the failed show took no number";
  EXPECT_EQ(host.entries().size(), 1u);
}

// A page holding a session's manager can go (a deferred delete) after its window: its open dialog then ends
// with none, and the gone window is not touched.
TEST_F(DialogManagerTest, AnOverlayThatOutlivesItsWindowClosesItsDialogWithNone) {
  auto bare = std::make_unique<engine::ViewController>(QStringList{}, nullptr);
  OverlayDialogManager session(bare->engine());
  auto root = std::make_unique<QWidget>();
  // Owned by root, so the overlay goes when root does and not with the engine.
  new common::OverlayHost(root.get(), common::globalKey(bare->engine()));
  auto plain = [](const DialogScope<int>& scope) {
    return common::customAlertDialog(scope.ui(), {.content = [](engine::ViewBuilder& ui) { ui.add<QLabel>(); }});
  };
  auto open = watch(session.show<int>(plain));
  ASSERT_TRUE(session.existing("0"));
  // The order is the point of the test: the engine goes first while the dialog is still open, then
  // the overlay that holds it.
  bare.reset();
  root.reset();
  settle();
  ASSERT_TRUE(open->done);
  EXPECT_FALSE(open->value.has_value());
  // The manager is still alive here and must have dropped the tag along with the dialog.
  EXPECT_FALSE(session.existing("0"));
}

TEST_F(DialogManagerTest, ADialogsOwnOverlayWinsOverTheWindowsAndFallsBackWhenItGoes) {
  auto page = std::make_unique<QWidget>(window->home);
  auto pageHost = new common::OverlayHost(page.get());
  OverlayDialogManager session(window->engine());
  // From here on the manager looks for the page's overlay by its key before it turns to the
  // window's.
  session.setOverlayState(common::OverlayKeyState(window->engine(), pageHost->key()));
  auto onPage = watch(session.show(okCancel("on page")));
  EXPECT_EQ(pageHost->entries().size(), 1u);
  // Deletes the page together with its overlay, so the key no longer leads anywhere.
  page.reset();
  auto onWindow = watch(session.show(okCancel("on window")));
  settle();
  // Exactly one entry: the second dialog has come to the window's overlay, and the first has not
  // moved over from the deleted page.
  EXPECT_EQ(common::windowOverlay(window->engine())->entries().size(), 1u);
}

TEST_F(DialogManagerTest, OnlyClickMaskDismissLetsAMaskClickClose) {
  auto stays = watch(manager().show(okCancel("stays"), {.tag = "stays"}));
  settle();
  QWidget* mask = common::windowOverlay(window->engine())->entries().back();
  // The point (5, 5) is in the mask's corner, clear of the dialog in the middle.
  clickAt(mask, QPoint(5, 5));
  EXPECT_TRUE(manager().existing("stays"));
  manager().dismissAll();

  auto closes = watch(manager().show(okCancel("closes"), {.tag = "closes", .clickMaskDismiss = true}));
  settle();
  // Fetched again because the first mask went away with its dialog.
  mask = common::windowOverlay(window->engine())->entries().back();
  QWidget* label = dialogWithText("closes");
  ASSERT_TRUE(label);
  clickAt(label, label->rect().center());
  EXPECT_TRUE(manager().existing("closes")) << "a click inside the dialog";
  // Pressed on the mask, released inside the dialog: the release counts as inside.
  QPoint inside = label->mapTo(mask, label->rect().center());
  // The label's centre is expressed in the mask's coordinates, so press and release go to the same
  // widget and differ in position alone.
  QTest::mousePress(mask, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  QTest::mouseRelease(mask, Qt::LeftButton, Qt::NoModifier, inside);
  settle();
  EXPECT_TRUE(manager().existing("closes"));
  clickAt(mask, QPoint(5, 5));
  EXPECT_FALSE(manager().existing("closes"));
  ASSERT_TRUE(test_support::pumpUntil([&] { return closes->done; }));
  EXPECT_FALSE(closes->value);
}

TEST_F(DialogManagerTest, BackIsConsumedWhileADialogIsOpenAndClosesOnlyWithBackDismiss) {
  auto& back = common::backButtonInterceptors(window->engine());
  EXPECT_FALSE(back.dispatch());
  auto kept = watch(manager().show(okCancel("kept"), {.tag = "kept"}));
  // True means that the press was consumed, not that something closed: the dialog keeps the window
  // behind it from acting on Back.
  EXPECT_TRUE(back.dispatch());
  EXPECT_TRUE(manager().existing("kept"));
  auto leaves = watch(manager().show(okCancel("leaves"), {.tag = "leaves", .backDismiss = true}));
  // The dialog shown last gets the press. It closes, and the one beneath is not offered the same
  // press.
  EXPECT_TRUE(back.dispatch());
  EXPECT_FALSE(manager().existing("leaves"));
  EXPECT_TRUE(manager().existing("kept"));
  manager().dismissAll();
  EXPECT_FALSE(back.dispatch()) << "no interceptor is left";
}

TEST_F(DialogManagerTest, CancelInALoadingDialogClosesEveryDialogThenCallsBack) {
  // Has no tag and so gets "0", which the callback below checks for.
  auto other = watch(manager().show(okCancel("other")));
  bool cancelled = false;
  // The check runs inside the callback because the order could no longer be seen afterwards.
  std::string tag = manager().showLoading("Connecting...", [&] {
    cancelled = true;
    EXPECT_FALSE(manager().existing("0")) << "the dialogs are closed first";
  });
  settle();
  auto button = findByText<QPushButton>(window->view(), "Cancel");
  // The loading dialog is on top; its Cancel is the last one made.
  auto buttons = window->view()->findChildren<QPushButton*>();
  ASSERT_TRUE(button);
  click(buttons.back());
  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(manager().existing(tag));
  // The other dialog's caller is resumed through the loop, so its answer is waited for.
  ASSERT_TRUE(test_support::pumpUntil([&] { return other->done; }));
  EXPECT_FALSE(other->value);
}

// Three callers but two tags: c takes "x" over while a is still open. dismissAll must therefore
// reach a as well, which can no longer be found by its tag.
TEST_F(DialogManagerTest, AfterDismissAllEveryCallerGetsNone) {
  auto a = watch(manager().show(okCancel("a"), {.tag = "x"}));
  auto b = watch(manager().show(okCancel("b"), {.tag = "y"}));
  auto c = watch(manager().show(okCancel("c"), {.tag = "x"}));  // takes over the tag of a
  manager().dismissAll();
  EXPECT_FALSE(manager().existing("x"));
  EXPECT_FALSE(manager().existing("y"));
  ASSERT_TRUE(test_support::pumpUntil([&] { return a->done && b->done && c->done; }));
  EXPECT_FALSE(a->value);
  EXPECT_FALSE(b->value);
  EXPECT_FALSE(c->value);
  // No mask may stay behind, as it would go on covering the window.
  EXPECT_TRUE(common::windowOverlay(window->engine())->entries().empty());
}

TEST_F(DialogManagerTest, ClosingTheEarlierDialogOfAReusedTagLeavesTheLaterOneReachable) {
  // Keeps the first dialog's scope beyond its builder, so that dialog can be closed after its tag
  // has passed to another.
  std::optional<DialogScope<int>> earlier;
  auto first = watch(manager().show<int>(
      [&](const DialogScope<int>& scope) {
        earlier = scope;
        return common::customAlertDialog(scope.ui(), {.content = [](engine::ViewBuilder& ui) {
                                            ui.add<QLabel>()->setText("earlier");
                                          }});
      },
      {.tag = "t"}));
  auto second = watch(manager().show(okCancel("later"), {.tag = "t", .backDismiss = true}));
  // A scope closes its own dialog, not whichever one holds the tag now. The 7 arriving at the
  // first caller shows that the right one ended.
  earlier->close(7);
  ASSERT_TRUE(test_support::pumpUntil([&] { return first->done; }));
  EXPECT_EQ(first->value, 7);
  EXPECT_TRUE(manager().existing("t"));
  // Interceptors are kept by tag as well, so closing the earlier dialog must not take away the
  // later one's.
  EXPECT_TRUE(common::backButtonInterceptors(window->engine()).has("t"));
  manager().dismissByTag("t");
  ASSERT_TRUE(test_support::pumpUntil([&] { return second->done; }));
  EXPECT_FALSE(second->value);
  EXPECT_FALSE(common::backButtonInterceptors(window->engine()).has("t"));
}

TEST_F(DialogManagerTest, EnterSubmitsUntilOneTabThenPressesTheFocusedButton) {
  auto submitted = watch(manager().show(okCancel("enter")));
  settle();
  pressKey(Qt::Key_Return);
  ASSERT_TRUE(test_support::pumpUntil([&] { return submitted->done; }));
  // The 1 comes from OK's action, reached here through onSubmit and without a button being
  // pressed.
  EXPECT_EQ(submitted->value, 1);

  auto tabbed = watch(manager().show(okCancel("tab")));
  settle();
  // One Tab hands Enter over from the dialog's submit to whichever button has the focus.
  pressKey(Qt::Key_Tab);
  auto focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
  ASSERT_TRUE(focused);
  EXPECT_EQ(focused->text(), "Cancel") << "the first control of the dialog";
  // The keypad's Enter this time, after Return above, so both keys are covered.
  pressKey(Qt::Key_Enter);
  ASSERT_TRUE(test_support::pumpUntil([&] { return tabbed->done; }));
  EXPECT_FALSE(tabbed->value) << "Enter pressed Cancel, not submit";
}

// Counts the keys that reach a widget by propagation.
class KeyRecorder : public QObject {
 public:
  std::vector<int> keys;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(event)->key());
    // Returning false lets the event go on, so recording does not change what is delivered.
    return false;
  }
};

TEST_F(DialogManagerTest, EscapeWithoutOnCancelIsConsumed) {
  // Built without onSubmit and without onCancel, so Escape has no action to run.
  auto open = watch(manager().show(okCancel("no cancel", false, false)));
  settle();
  QWidget* mask = common::windowOverlay(window->engine())->entries().back();
  KeyRecorder recorder;
  mask->installEventFilter(&recorder);
  // The focused widget is covered too, so a count of zero means that the key press reached none of
  // the dialog's widgets.
  for (QWidget* w : mask->findChildren<QWidget*>()) w->installEventFilter(&recorder);
  QWidget* focused = QApplication::focusWidget();
  ASSERT_TRUE(focused && mask->isAncestorOf(focused));
  QTest::keyClick(focused, Qt::Key_Escape);
  // An ordinary key as a counter-check: were the recorder not working, the zero for Escape would
  // mean nothing. One press may be counted several times on its way up, hence more than zero and
  // not exactly one.
  QTest::keyClick(focused, Qt::Key_A);
  settle();
  EXPECT_TRUE(manager().existing("0"));
  EXPECT_EQ(std::count(recorder.keys.begin(), recorder.keys.end(), Qt::Key_Escape), 0);
  EXPECT_GT(std::count(recorder.keys.begin(), recorder.keys.end(), Qt::Key_A), 0) << "other keys go on";
}

TEST_F(DialogManagerTest, TheMaskIsDarkerInTheDarkTheme) {
  auto shown = watch(manager().show(okCancel("light")));
  settle();
  // Pixel (3, 3) is read from this picture: it lies outside the dialog and shows the page through
  // the mask.
  QImage light = window->view()->grab().toImage();
  manager().dismissAll();
  // The dark theme gets a window of its own, as makeWindow takes the theme when it creates one.
  auto dark = makeWindow(common::ThemeMode::dark);
  auto shownDark = watch(common::windowDialogManager(dark->engine()).show(okCancel("dark")));
  settle();
  QImage darkImage = dark->view()->grab().toImage();
  // White page under 12 % black; dark page under 45 % black.
  EXPECT_NEAR(qRed(light.pixel(3, 3)), 255 * 0.88, 3);
  // Worked out: 24 * 0.55 = 13.2 here and 255 * 0.88 = 224.4 above, each with 3 either way for
  // rounding.
  EXPECT_NEAR(qRed(darkImage.pixel(3, 3)), 0x18 * 0.55, 3);
}

TEST_F(DialogManagerTest, ARebuildKeepsTypedTextCursorAndFocus) {
  // The content reads this value while it is being built, and setting it later makes the dialog
  // build again.
  engine::Observable<int> round{0};
  // Made outside the builder, so that a rebuild is handed the same controller with the typed text
  // in it.
  auto name = std::make_shared<common::TextController>();
  auto shown = watch(manager().show<int>([&](const DialogScope<int>& scope) {
    return common::customAlertDialog(scope.ui(), {.content = [&](engine::ViewBuilder& ui) {
                                        ui.add<QLabel>()->setText(QString("round %1").arg(round.get()));
                                        // The name "name" ties the field to the one from the build
                                        // before; without that a rebuild would make a new, empty
                                        // and unfocused field.
                                        ui.make("name", [&] {
                                          return new common::DialogTextField({.title = "Name", .controller = name});
                                        });
                                      }});
  }));
  settle();
  auto edit = window->view()->findChild<QLineEdit*>();
  ASSERT_TRUE(edit);
  edit->setFocus();
  QTest::keyClicks(edit, "abcd");
  // Moves the cursor from 4 to 3. A field that was made anew and refilled would hardly end up
  // there, so the position tells it from one that was kept.
  QTest::keyClick(edit, Qt::Key_Left);
  round.set(1);
  // The new label proves that the rebuild took place before the field is compared.
  ASSERT_TRUE(test_support::pumpUntil([&] { return findByText<QLabel>(window->view(), "round 1") != nullptr; }));
  settle();
  EXPECT_EQ(QApplication::focusWidget(), edit) << "the same field, still focused";
  EXPECT_EQ(edit->text(), "abcd");
  EXPECT_EQ(edit->cursorPosition(), 3);
  EXPECT_EQ(name->text(), "abcd");
}

// The worked example of the dialog manager's header, as written there, on a page with a title.
class RenamePage : public QWidget {
 public:
  explicit RenamePage(std::string sessionTag) : sessionTag_(std::move(sessionTag)), title_(new QLabel(this)) {}
  QLabel* title() const { return title_; }

  QCoro::Task<> rename(common::OverlayDialogManager& manager) {
    // Taken before the wait, while the page surely exists; if the page is gone when the answer
    // arrives, the rest of the coroutine does not run.
    auto alive = engine::guard(this);
    // Name and error are shared with the builder and do not belong to the page, because the dialog
    // can stay open and rebuild after the page is deleted. For the same reason the builder does
    // not capture this.
    auto name = std::make_shared<common::TextController>();
    auto error = std::make_shared<engine::Observable<std::string>>();
    common::OverlayDialogManager::Builder<std::string> build = [name, error](const auto& scope) {
      auto submit = [scope, name, error] {
        // An empty name leaves the dialog open: setting the error rebuilds it with the message,
        // and scope.close is not reached.
        if (name->text().empty()) return error->set(scope.translate("Empty name"));  // rebuilds
        scope.close(name->text());
      };
      auto cancel = [scope] { scope.close(); };
      engine::Engine& window = scope.window();
      return common::customAlertDialog(scope.ui(), {
          .title = [&](engine::ViewBuilder& ui) { ui.add<QLabel>()->setText(scope.qtr("Rename")); },
          .content =
              [&](engine::ViewBuilder& ui) {
                auto field = ui.make("name", [&] {
                  return new common::DialogTextField({.title = scope.translate("Name"), .controller = name});
                });
                // Set outside the factory above, which does not run again for a field that is
                // kept; placed in there, the message would not follow a later error.
                field->setErrorText(error->get().empty() ? std::nullopt : std::optional(error->get()));
              },
          .actions =
              [&](engine::ViewBuilder& ui) {
                common::dialogButton(ui, window, "Cancel", cancel, {.isOutline = true});
                common::dialogButton(ui, window, "OK", submit);
              },
          .onSubmit = submit,
          .onCancel = cancel,
      });
    };
    // The session's tag is part of the dialog's tag, so the rename dialogs of two sessions in one
    // window do not take over each other's.
    common::DialogOptions options{.tag = sessionTag_ + "-rename", .clickMaskDismiss = true};
    // The wait goes through the guard, so members of the page may be used again after this line.
    std::optional<std::string> chosen = co_await alive(manager.show(std::move(build), std::move(options)));
    // none: cancelled, dismissed (dismissAll, dismissByTag) or closed by a mask click.
    if (chosen) title_->setText(QString::fromStdString(*chosen));  // the page lives here
  }

 private:
  std::string sessionTag_;
  QLabel* title_;
};

TEST_F(DialogManagerTest, TheWorkedExampleAsksAgainOnAnEmptyNameAndAnswersTheTypedOne) {
  RenamePage page("sid");
  engine::spawn(page.rename(manager()));
  settle();
  EXPECT_TRUE(manager().existing("sid-rename"));
  auto edit = window->view()->findChild<QLineEdit*>();
  ASSERT_TRUE(edit);
  // Return in the still empty field submits, which takes the path that sets the error.
  QTest::keyClick(edit, Qt::Key_Return);
  ASSERT_TRUE(test_support::pumpUntil([&] { return findByText<QLabel>(window->view(), "Empty name") != nullptr; }));
  EXPECT_EQ(window->view()->findChild<QLineEdit*>(), edit) << "the rebuild keeps the field";
  edit->setFocus();
  QTest::keyClicks(edit, "Office");
  QTest::keyClick(edit, Qt::Key_Return);
  ASSERT_TRUE(test_support::pumpUntil([&] { return page.title()->text() == "Office"; }));
  EXPECT_FALSE(manager().existing("sid-rename"));
}

TEST_F(DialogManagerTest, TheWorkedExampleWhosePageIsDeletedWhileItWaitsResumesIntoNothing) {
  // The page is not placed in the window, so it can be deleted without taking the dialog or its
  // field along.
  auto page = std::make_unique<RenamePage>("sid");
  engine::spawn(page->rename(manager()));
  settle();
  auto edit = window->view()->findChild<QLineEdit*>();
  ASSERT_TRUE(edit);
  // The coroutine is suspended in its wait at this point; what the dialog needs is held by its
  // builder.
  page.reset();
  edit->setFocus();
  QTest::keyClicks(edit, "Office");
  QTest::keyClick(edit, Qt::Key_Return);
  // The dialog still takes the name and closes as usual. Only the part after the wait is dropped.
  ASSERT_TRUE(test_support::pumpUntil([&] { return !manager().existing("sid-rename"); }));
  settle();  // the coroutine resumes here and must touch nothing of the page
}

// Waits for a dialog of the window's manager, then writes to the window's label.
QCoro::Task<> askThenLabel(engine::Engine& window, QLabel* label, std::shared_ptr<bool> resumed) {
  // Both are guarded: the lines after the wait use the label and also translate through the
  // window.
  auto alive = engine::guard(window, label);
  OverlayDialogManager::Builder<int> build = okCancel("ask");
  std::optional<int> chosen = co_await alive(common::windowDialogManager(window).show(std::move(build)));
  *resumed = true;
  label->setText(QString::fromStdString(common::translate(window, chosen ? "OK" : "Cancel")));
}

TEST_F(DialogManagerTest, ACoroutineAwaitingADialogWhoseWindowIsDeletedResumesIntoNothing) {
  auto other = makeWindow();
  auto label = new QLabel(other->home);
  // Shared, not a plain local reference, so the flag is valid both for the coroutine and for this
  // test, whichever ends last.
  auto resumed = std::make_shared<bool>(false);
  engine::spawn(askThenLabel(other->engine(), label, resumed));
  settle();
  // Makes sure the coroutine is really waiting in the dialog; otherwise the deletion below would
  // test nothing.
  ASSERT_TRUE(common::windowDialogManager(other->engine()).existing("0"));
  other.reset();
  settle();
  // The flag is set in the first statement after the wait, so false shows that nothing past that
  // point has run.
  EXPECT_FALSE(*resumed);
}

TEST_F(DialogManagerTest, AScopesCloseAfterItsManagerIsGoneDoesNothing) {
  auto session = std::make_unique<OverlayDialogManager>(window->engine());
  std::optional<DialogScope<int>> kept;
  auto keep = [&](const DialogScope<int>& scope) {
    // The copy outlives the manager, which is the situation under test.
    kept = scope;
    return common::customAlertDialog(scope.ui(), {.content = [](engine::ViewBuilder& ui) { ui.add<QLabel>(); }});
  };
  auto open = watch(session->show<int>(keep, {.tag = "kept"}));
  ASSERT_TRUE(kept);
  session.reset();
  ASSERT_TRUE(test_support::pumpUntil([&] { return open->done; }));
  EXPECT_FALSE(open->value);
  // A late close with a value: the caller already has its none, and a 7 turning up would show that
  // it was answered twice.
  kept->close(7);
  settle();
  EXPECT_FALSE(open->value) << "the manager answered none as it went";
  EXPECT_FALSE(common::backButtonInterceptors(window->engine()).dispatch()) << "the gone manager's back action";
}

TEST_F(DialogManagerTest, ADialogWhoseOverlayGoesAwayAnswersNone) {
  auto page = std::make_unique<QWidget>(window->home);
  auto pageHost = new common::OverlayHost(page.get());
  OverlayDialogManager session(window->engine());
  session.setOverlayState(common::OverlayKeyState(window->engine(), pageHost->key()));
  auto shown = watch(session.show(okCancel("on page"), {.tag = "page"}));
  // The page takes its overlay along and no one calls close, yet the waiting caller must still get
  // an answer.
  page.reset();
  ASSERT_TRUE(test_support::pumpUntil([&] { return shown->done; }));
  EXPECT_FALSE(shown->value);
  EXPECT_FALSE(session.existing("page"));
}

TEST_F(DialogManagerTest, MobileActionsVisibilityIsStoredAsAUiOption) {
  manager().setMobileActionsOverlayVisible(false);
  EXPECT_FALSE(manager().mobileActionsOverlayVisible.get());
  // The write is waited for, while the flag itself has already changed.
  ASSERT_TRUE(test_support::pumpUntil([] { return !argsOf("set_local_ui_option").empty(); }));
  EXPECT_EQ(argsOf("set_local_ui_option")[0], nlohmann::json::array({"showMobileActions", "N"}));
  // The false asks for the change without the write, so the number of writes stays at 1.
  manager().setMobileActionsOverlayVisible(true, false);
  EXPECT_EQ(argsOf("set_local_ui_option").size(), 1u) << "not stored";
  // Loading takes "N" as hidden. The empty text scripted further down, an option not set, counts
  // as visible.
  control::script("get_local_ui_option", kestrio::standin::Answer{"N"});
  manager().loadMobileActionsOverlayVisible();
  EXPECT_FALSE(manager().mobileActionsOverlayVisible.get());
  control::script("get_local_ui_option", kestrio::standin::Answer{""});
  manager().loadMobileActionsOverlayVisible();
  EXPECT_TRUE(manager().mobileActionsOverlayVisible.get());
  // With no overlay entry present, hiding returns without changing the flag, so the stored choice
  // is not overridden either.
  manager().hideMobileActionsOverlay();
  EXPECT_TRUE(manager().mobileActionsOverlayVisible.get()) << "no overlay entry to hide";
}

}  // namespace
}  // namespace toolkit_test
