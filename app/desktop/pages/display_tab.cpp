/*
 * Builds a column of cards, each reading its current value from the core when it is made and
 * writing a change back through it. A choice that can alter the cards runs in a task that stores
 * the value and then rebuilds the tab, so the new state is read back and not patched into the
 * widgets. The cards share a guarded pointer to the tab, which lets a store that finishes after
 * the tab is gone skip the rebuild. The trackpad slider is the exception: it stores its value
 * without a rebuild.
 */
#include "desktop/pages/display_tab.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <cmath>
#include <memory>

#include <nlohmann/json.hpp>

#include "common/common.h"
#include "common/widgets/setting_widgets/setting_widgets.h"
#include "desktop/pages/setting_controls.h"
#include "desktop/pages/settings_tab_page.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"

namespace desktop_setting_page {
namespace {

using models::core;

using Page = std::shared_ptr<QPointer<SettingsTabPage>>;

// The label is what the radio shows, the value is what gets stored and compared with the current
// option.
struct RadioItem {
  const char* label;
  std::string value;
};

// Stores a user default and rebuilds the tab once it is stored.
void storeDefault(engine::Engine* window, const Page& page, std::string key, std::string value) {
  // The lambda captures nothing and takes everything as parameters: those are copied into the
  // coroutine frame and stay valid across the wait, while captures would die with the lambda.
  engine::spawn([](engine::Engine* window, Page page, std::string key, std::string value) -> QCoro::Task<> {
    auto alive = engine::guard(*window);
    co_await alive(core(*window).mainSetUserDefaultOption(key, value));
    // The pointer turns null when the tab is deleted, which can happen while the store is pending.
    if (*page) (*page)->rebuild();
  }(window, page, std::move(key), std::move(value)));
}

// A card of radios on one user default; a fixed option's radios do not react.
Card* radioCard(engine::Engine& window, const Page& page, const char* title, const std::string& key,
                const std::vector<RadioItem>& items) {
  // Read once per build; a radio is marked by comparing its value with this one, so a stored value
  // outside the list matches no radio.
  const std::string current = core(window).mainGetUserDefaultOption(key);
  std::function<void(const std::string&)> onChanged;
  // For a fixed option the callback stays empty, and the empty function is what the radios
  // receive.
  if (!common::isOptionFixed(window, key)) {
    engine::Engine* w = &window;
    onChanged = [w, page, key](const std::string& value) { storeDefault(w, page, key, value); };
  }
  std::vector<QWidget*> radios;
  for (const RadioItem& item : items) radios.push_back(new Radio(window, item.value, current, item.label, onChanged));
  auto card = new Card(window, title, radios);
  card->setObjectName(QString::fromStdString("card:" + key));
  return card;
}

// Reads a finite number, ignoring blanks around it: " 12.5 " gives 12.5, while "abc", "nan" and
// "inf" give no value, so callers can fall back to a default.
std::optional<double> parseNumber(const std::string& text) {
  bool ok = false;
  const double value = QString::fromStdString(text).trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

QWidget* scrollStyleCard(engine::Engine& window, const Page& page) {
  const std::string key = "scroll_style";
  auto card = radioCard(window, page, "Default Scroll Style", key,
                        {{"ScrollAuto", "scrollauto"}, {"Scrollbar", "scrollbar"}, {"ScrollEdge", "scrolledge"}});
  // The thickness control belongs to the edge style alone. Picking that style stores it and
  // rebuilds the tab, and this check then lets the control appear.
  if (core(window).mainGetUserDefaultOption(key) != "scrolledge") return card;
  const std::string thicknessKey = "edge-scroll-edge-thickness";
  const double thickness = parseNumber(core(window).mainGetUserDefaultOption(thicknessKey)).value_or(100);
  std::optional<setting_widgets::RealCallback> onChanged;
  if (!common::isOptionFixed(window, thicknessKey)) {
    engine::Engine* w = &window;
    onChanged = [w, page, thicknessKey](double value) {
      // The control works in real numbers but the option is stored whole: 99.6 becomes "100".
      storeDefault(w, page, thicknessKey, std::to_string(std::llround(value)));
    };
  }
  card->addChild(new setting_widgets::EdgeThicknessControl(thickness, onChanged));
  return card;
}

QWidget* imageQualityCard(engine::Engine& window, const Page& page) {
  const std::string key = "image_quality";
  auto card = radioCard(window, page, "Default Image Quality", key,
                        {{"Good image quality", "best"},
                         {"Balanced", "balanced"},
                         {"Optimize reaction time", "low"},
                         {"Custom", "custom"}});
  // The custom settings are added under the radios only while the stored quality is "custom"; the
  // rebuild after a choice adds or drops them.
  if (core(window).mainGetUserDefaultOption(key) == "custom") card->addChild(setting_widgets::customImageQualitySetting(window));
  return card;
}

// The software codecs are always offered. H264 and H265 follow when the core's JSON answer reports
// them as true; an answer that can't be read leaves the first four.
QWidget* codecCard(engine::Engine& window, const Page& page) {
  std::vector<RadioItem> items = {{"Auto", "auto"}, {"VP8", "vp8"}, {"VP9", "vp9"}, {"AV1", "av1"}};
  const std::string answer = core(window).mainSupportedHwdecodings();
  try {
    const nlohmann::json decodings = nlohmann::json::parse(answer);
    auto supported = [&](const char* name) {
      if (!decodings.contains(name)) return false;
      return decodings.at(name).get<bool>();
    };
    bool h264 = supported("h264"), h265 = supported("h265");
    // The whole answer is checked before a codec is added, so one value that is not a boolean
    // rejects both hardware entries instead of leaving half a result.
    for (const auto& [name, value] : decodings.items()) {
      if (!value.is_boolean()) throw std::runtime_error("the value of " + name + " is not true or false");
    }
    if (h264) items.push_back({"H264", "h264"});
    if (h265) items.push_back({"H265", "h265"});
  } catch (const std::exception& error) {
    qDebug().noquote() << "failed to parse supported hwdecodings, err=" << error.what();
  }
  return radioCard(window, page, "Default Codec", "codec-preference", items);
}

QWidget* trackpadCard(engine::Engine& window) {
  bool ok = false;
  // Text that is not a whole number falls back to 100: "150" gives 150, "abc" gives 100.
  const int stored = QString::fromStdString(core(window).mainGetUserDefaultOption("trackpad-speed")).trimmed().toInt(&ok);
  auto speed = std::make_shared<setting_widgets::SimpleWrapper<int>>(setting_widgets::SimpleWrapper<int>{ok ? stored : 100});
  engine::Engine* w = &window;
  auto control = new setting_widgets::TrackpadSpeedWidget(speed, [w](int value) {
    engine::spawn(core(*w).mainSetUserDefaultOption("trackpad-speed", std::to_string(value)));
  });
  return new Card(window, "Default trackpad speed", {control});
}

// Returns null when the list can't be parsed or holds fewer than two implementations, since there
// is nothing to choose then; displayTab skips a null card.
QWidget* privacyModeCard(engine::Engine& window, const Page& page) {
  std::vector<std::pair<std::string, std::string>> impls;
  try {
    for (const auto& pair : nlohmann::json::parse(core(window).mainSupportedPrivacyModeImpls())) {
      // Each entry is an array with the stored key first and the label second; a shorter one
      // throws and drops the card.
      impls.emplace_back(pair.at(0).get<std::string>(), pair.at(1).get<std::string>());
    }
  } catch (const std::exception& error) {
    qDebug().noquote() << "failed to parse supported privacy mode impls, err=" << error.what();
    return nullptr;
  }
  if (impls.size() < 2) return nullptr;
  const std::string key = "privacy-mode-impl-key";
  std::string current = core(window).mainGetOptionSync(key);
  // Without a stored choice the core's default implementation is shown as selected.
  if (current.empty()) current = core(window).mainDefaultPrivacyModeImpl();
  engine::Engine* w = &window;
  auto onChanged = [w, page, key](const std::string& value) {
    // Same pattern as storeDefault, but this value is a general option and not a user default, so
    // it goes through mainSetOption.
    engine::spawn([](engine::Engine* w, Page page, std::string key, std::string value) -> QCoro::Task<> {
      auto alive = engine::guard(*w);
      co_await alive(core(*w).mainSetOption(key, value));
      if (*page) (*page)->rebuild();
    }(w, page, key, value));
  };
  std::vector<QWidget*> radios;
  for (const auto& [value, label] : impls) radios.push_back(new Radio(window, value, current, label, onChanged));
  auto card = new Card(window, "Privacy mode", radios);
  card->setObjectName("card:privacy-mode");
  return card;
}

// A check box row on a user default: ticked exactly for "Y"; a fixed option's row does not react.
class OtherRow : public QWidget {
 public:
  OtherRow(engine::Engine& window, const Page& page, const std::string& labelKey, const std::string& key)
      : window_(window), page_(page), key_(key) {
    setObjectName(QString::fromStdString("other:" + key));
    on_ = core(window).mainGetUserDefaultOption(key) == "Y";
    interactive_ = !common::isOptionFixed(window, key);
    auto row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    box_ = new QCheckBox;
    box_->setChecked(on_);
    box_->setEnabled(interactive_);
    connect(box_, &QCheckBox::clicked, this, [this] {
      // Qt has already toggled the box when clicked arrives. It is put back to the stored state,
      // and the rebuild after the store shows the new one. setChecked does not emit clicked, so
      // this can't loop.
      box_->setChecked(on_);
      flip();
    });
    auto label = new QLabel(QString::fromStdString(common::translate(window, labelKey)));
    label->setStyleSheet("font-size: 15px;");
    row->addWidget(box_);
    row->addWidget(label, 1);
  }
  QCheckBox* box() const { return box_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Makes the rest of the row, such as the label, work like the box. A release outside the row
    // cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) flip();
  }

 private:
  void flip() {
    if (!interactive_) return;
    std::string value = "Y";
    // Turning off writes "N" for file copy and paste; the other keys use the shared "no" value.
    // Turning on writes "Y" for all of them.
    if (on_) value = key_ == "enable-file-copy-paste" ? "N" : common::defaultOptionNo(window_);
    storeDefault(&window_, page_, key_, value);
  }

  engine::Engine& window_;
  Page page_;
  std::string key_;
  bool on_ = false;
  bool interactive_ = false;
  QCheckBox* box_;
};

QWidget* otherDefaultsCard(engine::Engine& window, const Page& page) {
  std::vector<QWidget*> rows;
  for (const auto& [label, key] : setting_widgets::otherDefaultSettings()) rows.push_back(new OtherRow(window, page, label, key));
  auto card = new Card(window, "Other Default Options", rows);
  card->setObjectName("card:other-defaults");
  return card;
}

}  // namespace

QWidget* displayTab(engine::Engine& window) {
  // Made empty first, because the builder has to capture it before the tab exists; it is filled
  // right after construction.
  auto page = std::make_shared<QPointer<SettingsTabPage>>();
  engine::Engine* w = &window;
  auto tab = new SettingsTabPage([w, page](QVBoxLayout* column) {
    engine::Engine& window = *w;
    // The cards appear in the order of this list.
    for (QWidget* card : {static_cast<QWidget*>(radioCard(window, page, "Default View Style", "view_style",
                                                          {{"Scale original", "original"}, {"Scale adaptive", "adaptive"}})),
                          scrollStyleCard(window, page), imageQualityCard(window, page), codecCard(window, page),
                          trackpadCard(window), privacyModeCard(window, page), otherDefaultsCard(window, page)}) {
      if (card) column->addWidget(card);
    }
  });
  tab->setObjectName("displayTab");
  *page = tab;
  return tab;
}

}  // namespace desktop_setting_page
