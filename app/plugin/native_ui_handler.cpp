#include "plugin/native_ui_handler.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <functional>
#include <optional>

#include "engine/engine.h"
#include "plugin/plugin_ui_manager.h"

namespace plugin {
namespace {

// The integer under key: the fallback when absent, none when present and not an integer.
std::optional<int64_t> integerAt(const nlohmann::json& event, const char* key, std::optional<int64_t> fallback) {
  auto it = event.find(key);
  if (it == event.end()) return fallback;
  if (!it->is_number_integer()) return std::nullopt;
  return it->get<int64_t>();
}

// The peer selection step: this system offers none, so it never answers.
void startPeerSelection(std::function<void(const std::vector<std::string>&)>) {}

// A right-pointing chevron, 12 by 12.
class Chevron : public QWidget {
 public:
  Chevron() { setFixedSize(12, 12); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    path.moveTo(4, 2);
    path.lineTo(8, 6);
    path.lineTo(4, 10);
    painter.drawPath(path);
  }
};

// The home page's row of an entry: the title filling the row, then the chevron; tapping it does nothing.
QWidget* entryView(const std::string& title) {
  auto row = new QWidget;
  row->setObjectName(QString::fromStdString("pluginEntry:" + title));
  row->setFixedHeight(25);
  row->setCursor(Qt::PointingHandCursor);
  auto layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto label = new QLabel(QString::fromStdString(title));
  layout->addWidget(label, 1);
  layout->addWidget(new Chevron);
  return row;
}

}  // namespace

std::vector<char> selectPeersAnswer(const std::vector<std::string>& peers) {
  const std::string text = nlohmann::json{{"peers", peers}}.dump();
  std::vector<char> bytes(text.begin(), text.end());
  bytes.push_back('\0');
  return bytes;
}

NativeUiHandler& NativeUiHandler::instance(engine::Engine& window) { return window.global<NativeUiHandler>(); }

bool NativeUiHandler::onEvent(const nlohmann::json& event) {
  if (!event.is_object() || event.value("name", nlohmann::json()) != "native_ui") return false;
  const nlohmann::json action = event.value("action", nlohmann::json());
  if (action == "select_peers") {
    const std::optional<int64_t> callback = integerAt(event, "cb", std::nullopt);
    const std::optional<int64_t> userData = integerAt(event, "user_data", 0);
    if (!callback || !userData) return false;
    onSelectPeers(*callback, *userData);
    return true;
  }
  if (action == "register_ui_entry") {
    const std::optional<int64_t> onTap = integerAt(event, "on_tap_cb", std::nullopt);
    const std::optional<int64_t> userData = integerAt(event, "user_data", 0);
    auto title = event.find("title");
    if (!onTap || !userData || (title != event.end() && !title->is_string())) return false;
    onRegisterUiEntry(title == event.end() ? std::string() : title->get<std::string>());
    return true;
  }
  return false;
}

void NativeUiHandler::onSelectPeers(int64_t callback, int64_t userData) {
  (void)userData;
  startPeerSelection([callback](const std::vector<std::string>& peers) {
    // An address that came with an event is not trusted as code: the answer is not passed to it.
    qWarning().noquote() << "Peer selection answer of" << selectPeersAnswer(peers).size() - 1
                         << "bytes not delivered to the native callback" << callback;
  });
}

void NativeUiHandler::onRegisterUiEntry(const std::string& title) {
  PluginUiManager::instance(window_).registerEntry(title, [title] { return entryView(title); });
}

}  // namespace plugin
