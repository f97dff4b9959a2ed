/*
 * Asks for the local keyboard's layout type and stores the answer in the core. The resolver
 * decides whether a peer needs the question; an empty platform name ends the matter before any
 * dialog. A click on a picture or a radio button spawns the storing, which reads the value back
 * into the observable that the chooser builds its selection from. The dialog itself returns no
 * answer.
 */
#include "desktop/widgets/kb_layout_type_chooser.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/custom_alert_dialog.h"
#include "common/dialog_manager.h"
#include "engine/lifetime_guard.h"
#include "engine/reactive_view.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"

namespace kb_layout_type_chooser {
namespace {

constexpr int kChooserWidth = 176;
const QColor kSelectedBorder = QColor::fromRgba(0x7DCAF702);

// An empty function stands for no resolver set, which getLocalPlatformForKBLayoutType answers with
// an empty name.
LocalPlatformResolver& resolver() {
  static LocalPlatformResolver current;
  return current;
}

// A keyboard drawn in outline: an ISO one has the tall Enter key and the extra key beside the left Shift.
class KeyboardPicture : public QPushButton {
 public:
  KeyboardPicture(std::string type) : type_(std::move(type)) {
    setFlat(true);
    setFixedSize(kChooserWidth, 100);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet("QPushButton { border: none; padding: 0; background: transparent; }");
  }
  void setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Margin 10 left and right, 6 above and below; a frame of 4 around 4 of inner spacing; the picture is
    // 140 wide.
    QRectF frame = QRectF(rect()).adjusted(10 + 2, 6 + 2, -10 - 2, -6 - 2);
    // The 4-pixel pen is centred on a rectangle 12 in from the sides, so it covers 10 to 14; the
    // picture at 18 leaves the inner 4.
    p.setPen(QPen(selected_ ? kSelectedBorder : QColor(Qt::transparent), 4));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, 6, 6);
    QRectF picture = QRectF(rect()).adjusted(18, 14, -18, -14);
    p.setPen(QPen(QColor(0x88, 0x88, 0x88), 1.2));  // readable on both looks
    p.drawRoundedRect(picture, 3, 3);
    // At the fixed width of 176 the picture is 140 wide, so a key column is 140 / 12, about 11.7.
    double key = picture.width() / 12;
    double rowHeight = picture.height() / 4;
    for (int row = 0; row < 4; ++row) {
      double y = picture.top() + row * rowHeight + 2;
      // The bottom row has six keys, the third five columns wide. The third row of a non-ISO
      // keyboard has one key fewer and starts one column further right, which leaves room for a
      // wide left Shift.
      int keys = row == 3 ? 6 : (row == 2 && type_ == kNotIso) ? 10 : 11;
      double x = picture.left() + 3 + (row == 2 && type_ == kNotIso ? key : 0);
      for (int k = 0; k < keys; ++k) {
        double w = row == 3 && k == 2 ? key * 5 : key - 2;
        p.drawRect(QRectF(x, y, w, rowHeight - 4));
        x += w + 2;
      }
    }
    if (type_ == kIso) {  // the tall Enter key over two rows
      p.drawRect(QRectF(picture.right() - key - 1, picture.top() + 2, key - 2, 2 * rowHeight - 4));
    }
  }

 private:
  std::string type_;
  bool selected_ = false;
};

// Drops the bool result, so that the click handlers can spawn a plain task.
QCoro::Task<> choose(engine::Engine* window, std::string type) { co_await chooseLayoutType(window, type); }

}  // namespace

engine::Observable<std::string>& KBLayoutType() {
  static engine::Observable<std::string> type{""};
  return type;
}

std::string getLocalPlatformForKBLayoutType(const std::string& peerPlatform) {
  if (auto& custom = resolver()) return custom(peerPlatform);
  return "";
}

void setLocalPlatformResolver(LocalPlatformResolver next) { resolver() = std::move(next); }

QCoro::Task<bool> chooseLayoutType(engine::Engine* window, std::string type) {
  auto alive = engine::guard(*window);
  auto& core = models::platformFFI(*window).ffiBind();
  co_await alive(core.setLocalKbLayoutType(type));
  // The observable takes what the core now holds and not what was asked for, so a value that was
  // not stored does not show as selected.
  KBLayoutType().set(core.getLocalKbLayoutType());
  co_return KBLayoutType().get() == type;
}

QCoro::Task<> showKBLayoutTypeChooserIfNeeded(std::string peerPlatform, common::OverlayDialogManager* dialogManager) {
  std::string localPlatform = getLocalPlatformForKBLayoutType(peerPlatform);
  if (localPlatform.empty()) co_return;
  // The mirror is refreshed before the check, so the dialog opens on the core's value and not on
  // one left from earlier.
  KBLayoutType().set(models::platformFFI(dialogManager->window()).ffiBind().getLocalKbLayoutType());
  const std::string& stored = KBLayoutType().get();
  // Any other stored text, the empty one included, counts as no choice made yet.
  if (stored != kIso && stored != kNotIso) showKBLayoutTypeChooser(localPlatform, *dialogManager);
}

QWidget* kbLayoutTypeChooser(engine::Engine& window) {
  engine::Engine* w = &window;
  auto view = new engine::ReactiveView([w](engine::ViewBuilder& ui) {
    const std::string& selected = KBLayoutType().get();
    auto row = ui.row({}, [&] {
      for (const char* type : {kIso, kNotIso}) {
        ui.column(type, [&] {
          auto picture = ui.make("picture", [&] {
            auto p = new KeyboardPicture(type);
            QObject::connect(p, &QPushButton::clicked, p, [w, type] { engine::spawn(choose(w, type)); });
            return p;
          });
          picture->setSelected(selected == type);
          auto radio = ui.add<QRadioButton>("radio", [w, type](QRadioButton* r) {
            r->setText(type);
            r->setCursor(Qt::PointingHandCursor);
            QObject::connect(r, &QRadioButton::clicked, r, [w, type] { engine::spawn(choose(w, type)); });
          });
          // Qt ignores setChecked(false) on the checked button of an auto-exclusive group, so the
          // grouping is off to let the next line clear it.
          radio->setAutoExclusive(false);
          radio->setChecked(selected == type);
        });
      }
    });
    row->layout()->setSpacing(8);
  });
  view->setFixedSize(360, 200);
  return view;
}

void showKBLayoutTypeChooser(const std::string& localPlatform, common::OverlayDialogManager& dialogManager) {
  engine::Engine* w = &dialogManager.window();
  auto shown = dialogManager.show<bool>([w, localPlatform](const common::DialogScope<bool>& scope) {
    // Choices are stored as they are clicked, so the button and cancelling do the same thing and
    // neither undoes a choice.
    auto close = [scope] { scope.close(); };
    return common::customAlertDialog(
        scope.ui(), {
                        .title =
                            [&](engine::ViewBuilder& ui) {
                              ui.add<QLabel>()->setText(scope.qtr("Select local keyboard type") + " (" +
                                                        QString::fromStdString(localPlatform) + ")");
                            },
                        .content = [&](engine::ViewBuilder& ui) { ui.make({}, [&] { return kbLayoutTypeChooser(*w); }); },
                        .actions = [&](engine::ViewBuilder& ui) { common::dialogButton(ui, *w, "Close", close); },
                        .onCancel = close,
                    });
  });
  (void)shown;
}

}  // namespace kb_layout_type_chooser
