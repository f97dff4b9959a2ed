#include "engine/engine.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QVBoxLayout>
#include <QVariant>

namespace engine {
namespace {
constexpr const char* kEngineProperty = "norvaneEngine";
}

Engine::Engine(QStringList arguments, QObject* parent)
    : QObject(parent), arguments_(std::move(arguments)), messenger_(new BinaryMessenger(this)) {}

Engine::~Engine() {
  // App's widgets may read window-wide values while they go, so they go first: those waiting for their
  // deletion (a closed page), then the window's content.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  if (root_) delete root_;
  globals_.clear();
}

void Engine::setView(QWidget* view) {
  view_ = view;
  view->setProperty(kEngineProperty, QVariant::fromValue(static_cast<QObject*>(this)));
  if (!view->layout()) {
    auto layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
  }
}

void Engine::setRootWidget(QWidget* root) {
  if (root_ == root) return;
  if (root_) root_->deleteLater();
  root_ = root;
  if (view_ && root) {
    view_->layout()->addWidget(root);
    root->show();
  }
}

Engine* Engine::of(const QObject* object) {
  for (auto o = object; o; o = o->parent()) {
    if (auto engine = dynamic_cast<const Engine*>(o)) return const_cast<Engine*>(engine);
    QVariant v = o->property(kEngineProperty);
    if (v.isValid()) return static_cast<Engine*>(v.value<QObject*>());
  }
  return nullptr;
}

}  // namespace engine
