/*
 * Lets the user pick a colour from a fixed palette or an HSV wheel. Both pages write to the same
 * PickerState, so the preview, the hex label and the result of OK follow whichever was used last,
 * and changing the page keeps the colour. colorPickerDialog fills that state before it shows the
 * dialog and picks the first page from the start colour.
 */
#include "common/widgets/dialog/color_picker_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>

#include "common/custom_alert_dialog.h"
#include "common/dialog_manager.h"
#include "models/global_ffi.h"
#include "common/widgets/dialog/window_dialog.h"
#include "common/widgets/hsv_color_wheel.h"
#include "engine/lifetime_guard.h"
#include "models/model.h"

namespace dialog {

namespace {

constexpr int kSwatch = 28;
constexpr int kSwatchesPerRow = 7;

enum class PickerPage { primary, wheel };

// chosen is a 32-bit ARGB value; page tells which of the two editors the content builds.
struct PickerState {
  engine::Observable<uint32_t> chosen;
  engine::Observable<PickerPage> page;
};

// Leaves out the alpha part: 0xFFF44336 becomes "#F44336".
QString hexOf(uint32_t color) { return QColor::fromRgba(color).name(QColor::HexRgb).toUpper(); }

// The radius is half the swatch size, 28 / 2 = 14, which makes the button round. The thick border
// marks the chosen colour.
QString swatchStyle(uint32_t color, bool chosen) {
  return QString("QToolButton { background: %1; border-radius: %2px; border: %3; }")
      .arg(hexOf(color))
      .arg(kSwatch / 2)
      .arg(chosen ? "3px solid palette(text)" : "1px solid rgba(0, 0, 0, 40)");
}

// The two page labels as a segmented pair of buttons.
void pageButton(engine::ViewBuilder& ui, const char* key, const QString& text, PickerPage page,
                const std::shared_ptr<PickerState>& state) {
  auto button = ui.add<QPushButton>(key, [state, page](QPushButton* made) {
    made->setCheckable(true);
    made->setCursor(Qt::PointingHandCursor);
    QObject::connect(made, &QPushButton::clicked, made, [state, page] { state->page.set(page); });
  });
  button->setObjectName(key);
  button->setText(text);
  button->setChecked(state->page.get() == page);
}

// Works in two steps: the setup function creates the buttons with their click handlers, and the
// loop after it styles them by the current choice.
void buildPalette(engine::ViewBuilder& ui, const std::shared_ptr<PickerState>& state) {
  auto grid = ui.add<QWidget>("palette", [state](QWidget* made) {
    made->setObjectName("palette");
    auto layout = new QGridLayout(made);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const auto& colors = primaryColors();
    for (size_t i = 0; i < colors.size(); ++i) {
      auto swatch = new QToolButton(made);
      // The name is the key by which the loop below finds the button again, so both must build it
      // alike, without the '#': "swatch-F44336". It also needs the palette colours to differ in
      // their RGB part.
      swatch->setObjectName("swatch-" + hexOf(colors[i]).mid(1));
      swatch->setFixedSize(kSwatch, kSwatch);
      swatch->setCursor(Qt::PointingHandCursor);
      QObject::connect(swatch, &QToolButton::clicked, swatch, [state, color = colors[i]] { state->chosen.set(color); });
      // Fills row by row: index 9 lands in row 1, column 2, and the 19 colours give rows of 7, 7
      // and 5.
      layout->addWidget(swatch, int(i) / kSwatchesPerRow, int(i) % kSwatchesPerRow);
    }
  });
  const auto& colors = primaryColors();
  for (size_t i = 0; i < colors.size(); ++i) {
    auto swatch = grid->findChild<QToolButton*>("swatch-" + hexOf(colors[i]).mid(1));
    // The comparison includes alpha, and a colour from the wheel that is not in the palette leaves
    // no swatch marked.
    const QString style = swatchStyle(colors[i], colors[i] == state->chosen.get());
    // Setting a style sheet makes Qt restyle the widget, so unchanged swatches are skipped.
    if (swatch->styleSheet() != style) swatch->setStyleSheet(style);
  }
}

void buildWheel(engine::ViewBuilder& ui, const std::shared_ptr<PickerState>& state) {
  auto wheel = ui.make("wheel", [&] {
    auto made = new HsvColorWheel([state](QColor color) { state->chosen.set(color.rgba()); });
    made->setObjectName("hsvWheel");
    return made;
  });
  // Brings the wheel to a colour chosen elsewhere, such as the start colour or a swatch. A colour
  // that the wheel has just reported matches already and is not set again.
  if (wheel->color().rgba() != state->chosen.get()) wheel->setColor(QColor::fromRgba(state->chosen.get()));
}

}  // namespace

// The list is a function-local static, so the returned reference stays valid after the call.
const std::vector<uint32_t>& primaryColors() {
  static const std::vector<uint32_t> colors = {
      0xFFF44336, 0xFFE91E63, 0xFF9C27B0, 0xFF673AB7, 0xFF3F51B5, 0xFF2196F3, 0xFF03A9F4,
      0xFF00BCD4, 0xFF009688, 0xFF4CAF50, 0xFF8BC34A, 0xFFCDDC39, 0xFFFFEB3B, 0xFFFFC107,
      0xFFFF9800, 0xFFFF5722, 0xFF795548, 0xFF9E9E9E, 0xFF607D8B};
  return colors;
}

QCoro::Task<uint32_t> colorPickerDialog(engine::Engine& window, uint32_t start) {
  auto state = std::make_shared<PickerState>();
  state->chosen.set(start);
  const auto& colors = primaryColors();
  // Compares the whole ARGB value, so a half-transparent 0x80F44336 opens the wheel although its
  // opaque form is in the palette.
  const bool inPalette = std::find(colors.begin(), colors.end(), start) != colors.end();
  state->page.set(inPalette ? PickerPage::primary : PickerPage::wheel);
  common::OverlayDialogManager::Builder<uint32_t> build = [state](const common::DialogScope<uint32_t>& scope) {
    auto ok = [scope, state] { scope.close(state->chosen.get()); };
    auto cancel = [scope] { scope.close(); };
    engine::Engine& w = scope.window();
    return common::customAlertDialog(
        scope.ui(), {.content =
                         [&](engine::ViewBuilder& ui) {
                           ui.row("pages", [&] {
                             pageButton(ui, "primaryPage", scope.qtr("Primary Color"), PickerPage::primary, state);
                             pageButton(ui, "hsvPage", scope.qtr("HSV Color"), PickerPage::wheel, state);
                             ui.stretch();
                           });
                           if (state->page.get() == PickerPage::primary) {
                             buildPalette(ui, state);
                           } else {
                             buildWheel(ui, state);
                           }
                           ui.row("preview", [&] {
                             auto swatch = ui.add<QLabel>("swatch");
                             swatch->setFixedSize(40, 24);
                             swatch->setStyleSheet(QString("background: %1; border-radius: 4px;").arg(hexOf(state->chosen.get())));
                             auto hex = ui.add<QLabel>("hex");
                             hex->setObjectName("pickedHex");
                             hex->setText(hexOf(state->chosen.get()));
                             ui.stretch();
                           });
                         },
                     .actions = [&](engine::ViewBuilder& ui) { cancelAndOk(ui, w, cancel, ok); },
                     .onSubmit = ok,
                     .onCancel = cancel});
  };
  common::OverlayDialogManager& manager = models::globalFFI(window).dialogManager();
  auto alive = engine::guard(&manager);
  std::optional<uint32_t> chosen = co_await alive(manager.show<uint32_t>(std::move(build), {.tag = "color-picker"}));
  // Closing without a value yields the start colour, so the caller can use the result without
  // checking for a cancel.
  co_return chosen.value_or(start);
}

}  // namespace dialog
