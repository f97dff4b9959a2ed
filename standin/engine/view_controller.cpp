/*
 * Builds an engine and its view, queues the App entry, and takes them down again in a fixed order.
 */
#include "engine/view_controller.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>

namespace engine {

MessengerEnd& PluginRegistrar::messenger() { return controller_.engine().messenger().host(); }

QWidget* PluginRegistrar::view() const { return controller_.view(); }

ViewController::ViewController() : ViewController(QCoreApplication::arguments().mid(1)) {}

ViewController::ViewController(QStringList arguments, AppEntry entry)
    : engine_(std::make_unique<Engine>(std::move(arguments))), view_(new QWidget) {
  view_->setObjectName("engineView");
  engine_->setView(view_);
  Engine* engine = engine_.get();
  // The engine is the call's context, so Qt drops the call if the engine is destroyed first.
  QMetaObject::invokeMethod(
      engine,
      [engine, entry] {
        if (entry) {
          entry(engine);
        } else {
          qWarning("engine: no App entry %s in this process; the window stays empty", kAppEntryName);
        }
      },
      Qt::QueuedConnection);
}

ViewController::~ViewController() {
  // Goes first, while the engine and view that registrars reach through this controller still
  // exist.
  registrars_.clear();
  // A view that no window took is still ours.
  if (view_ && !view_->parent()) delete view_;
  engine_.reset();
}

PluginRegistrar& ViewController::registrarForPlugin(const std::string& name) {
  auto& registrar = registrars_[name];
  if (!registrar) {
    registrar = std::make_unique<PluginRegistrar>(*this, name);
    // The map sorts by name; this keeps the order of registration.
    order_.push_back(name);
  }
  return *registrar;
}

}  // namespace engine
