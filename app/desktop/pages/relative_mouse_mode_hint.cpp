/*
 * Shows or removes a small chip in the tab bar, depending on the peer of the selected tab. Changes
 * of the tab state and of the per-peer mode values both run rebuild, which asks
 * selectedPeerIsRelative and then creates or deletes the label. The tab controller is held weakly,
 * and once it is gone the answer is simply no. While the chip exists, its colours follow the
 * window's look.
 */
#include "desktop/pages/relative_mouse_mode_hint.h"

#include <QHBoxLayout>
#include <QLabel>

#include "common/common.h"
#include "common/desktop_tab_controller.h"
#include "common/text_contrast.h"
#include "common/theme.h"
#include "common/widgets/material_icons.h"
#include "desktop/pages/remote_page.h"
#include "engine/engine.h"
#include "models/state_model.h"

namespace desktop {

namespace {

constexpr int kIconSize = 14;
const QColor kOrange(0xFF, 0x98, 0x00);
const QColor kDarkOrange(0xF5, 0x7C, 0x00);

// Takes the colour by value, so the shared constants keep their full opacity.
QColor withOpacity(QColor colour, double opacity) {
  colour.setAlphaF(float(opacity));
  return colour;
}

// An orange chip on the tab strip; its dark orange text and icon are deepened (light look) or lightened (dark look)
// until the text reads on the tinted chip.
QWidget* hintLabel(engine::Engine& window) {
  auto box = new QWidget;
  box->setObjectName("relativeMouseModeHint");
  box->setAttribute(Qt::WA_StyledBackground);
  auto row = new QHBoxLayout(box);
  row->setContentsMargins(8, 4, 8, 4);
  row->setSpacing(4);
  auto icon = new QLabel;
  icon->setFixedSize(kIconSize, kIconSize);
  row->addWidget(icon);
  auto text = new QLabel(QString::fromStdString(common::translate(window, "rel-mouse-exit-{Cmd+G}-tip")));
  text->setObjectName("relativeMouseModeHintText");
  QFont font = text->font();
  font.setPixelSize(11);
  text->setFont(font);
  row->addWidget(text);
  common::followLook(window, box, [box, icon, text](const common::ThemeData& look) {
    const QColor tint = withOpacity(kOrange, 0.2);
    // HexArgb keeps the alpha in the name: an opacity of 0.2 is 51 of 255, giving "#33ff9800". A
    // plain name() would drop it and paint solid orange. The id selector keeps the border off the
    // labels inside.
    box->setStyleSheet(QString("#relativeMouseModeHint { background: %1; border: 1px solid %2; border-radius: 4px; }")
                           .arg(tint.name(QColor::HexArgb), withOpacity(kOrange, 0.5).name(QColor::HexArgb)));
    // The text stands on the tint mixed with the page behind it, so the contrast is worked out
    // against that mix. On a white page, a fifth of (255, 152, 0) gives about (255, 234, 204).
    const QColor chip = common::composited(tint, look.pageBackground);
    const QColor shown = common::shadedToRead(kDarkOrange, chip);
    icon->setPixmap(common::materialIcon(common::MaterialIcon::mouse, shown, kIconSize).pixmap(kIconSize));
    text->setStyleSheet(QString("color: %1; background: transparent; border: none;").arg(shown.name()));
  });
  box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return box;
}

}  // namespace

RelativeMouseModeHint::RelativeMouseModeHint(engine::Engine& window, std::shared_ptr<common::DesktopTabController> controller,
                                             QWidget* parent)
    : QWidget(parent), window_(window), controller_(controller) {
  setObjectName("relativeMouseModeHintSlot");
  auto row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // Both subscriptions are kept as members because their callbacks use this widget.
  watches_.push_back(controller->state.listen([this] { rebuild(); }));
  watches_.push_back(state_model::stateGlobal(window_).relativeMouseModeState.listen([this] { rebuild(); }));
  rebuild();
}

// Answers false whenever a link is missing: no controller, no tabs, a selected index outside the
// list, a page that is not a RemotePage, or no entry for the peer.
bool RelativeMouseModeHint::selectedPeerIsRelative() const {
  auto controller = controller_.lock();
  if (!controller) return false;
  const common::DesktopTabState& state = controller->state.get();
  if (state.tabs.empty() || state.selected < 0 || state.selected >= static_cast<int64_t>(state.tabs.size()))
    return false;
  auto page = dynamic_cast<RemotePage*>(state.tabs[state.selected].page.data());
  if (!page) return false;
  return state_model::stateGlobal(window_).relativeMouseModeState.get(page->id()).value_or(false);
}

void RelativeMouseModeHint::rebuild() {
  const bool show = selectedPeerIsRelative();
  // When the chip is wanted and already there, neither branch runs, so repeated tab notices do not
  // recreate it.
  if (show && !label_) {
    label_ = hintLabel(window_);
    layout()->addWidget(label_);
    layout()->setContentsMargins(0, 0, 8, 0);
    // Lifts the fixed size of 0 set by the other branch; otherwise the new chip would have no room
    // to show.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  } else if (!show) {
    // Also runs from the constructor with a null label, which delete accepts; that first pass
    // gives the empty slot its zero size.
    delete label_;
    label_ = nullptr;
    layout()->setContentsMargins(0, 0, 0, 0);
    setFixedSize(0, 0);
  }
  updateGeometry();
}

}  // namespace desktop
