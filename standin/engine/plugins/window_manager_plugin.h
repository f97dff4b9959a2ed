#pragma once
// Window manager of the main window: size, place, opacity, stacking, closing rules and the readiness to show.
#include <QPointer>

#include "engine/plugins/channel_plugin.h"

namespace engine {

class WindowManagerPlugin : public ChannelPlugin, public QObject {
 public:
  static constexpr const char* kName = "WindowManagerPlugin";
  explicit WindowManagerPlugin(PluginRegistrar& registrar);
  ~WindowManagerPlugin() override;

  // Keeps a window hidden while App has not yet said it is ready to show; the host calls it after each ordering.
  static void hiddenWindowAtLaunch(QWidget& window);
  static bool isReadyToShow(const QWidget& window);
  // A window that another plug-in shows on App's request is no longer held hidden.
  static void setReadyToShow(QWidget& window);

 protected:
  void handle(const MethodCall& call, const MethodResult& result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window();
  void applyOptions(QWidget& window, const EncodableValue& options);

  QPointer<QWidget> watched_;
};

}  // namespace engine
