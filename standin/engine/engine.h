#pragma once
// One UI engine: the context of one window. Everything window-wide that App keeps hangs off it.
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <map>
#include <memory>
#include <type_traits>
#include <typeindex>

#include "engine/binary_messenger.h"
#include "engine/instance_registry.h"

namespace engine {

class Engine : public QObject {
 public:
  explicit Engine(QStringList arguments, QObject* parent = nullptr);
  ~Engine() override;

  const QStringList& arguments() const { return arguments_; }
  BinaryMessenger& messenger() { return *messenger_; }
  MessengerEnd& appMessenger() { return messenger_->app(); }
  InstanceRegistry& registry() { return registry_; }

  // The window-wide value of type T, made at first use (from this engine when T takes one).
  template <typename T>
  T& global() {
    auto& slot = globals_[typeid(T)];
    if (!slot) {
      if constexpr (std::is_constructible_v<T, Engine&>) {
        slot = std::make_shared<T>(*this);
      } else {
        slot = std::make_shared<T>();
      }
    }
    return *std::static_pointer_cast<T>(slot);
  }

  // The view the engine draws in; null before a view controller gives it one.
  QWidget* view() const { return view_; }
  void setView(QWidget* view);
  // Puts the root widget of the window's content into the view (the previous one goes).
  void setRootWidget(QWidget* root);
  QWidget* rootWidget() const { return root_; }

  // The engine of an object inside a view, of the engine itself or of an object parented under it.
  static Engine* of(const QObject* object);

 private:
  QStringList arguments_;
  BinaryMessenger* messenger_;
  InstanceRegistry registry_;
  std::map<std::type_index, std::shared_ptr<void>> globals_;
  QPointer<QWidget> view_;
  QPointer<QWidget> root_;
};

}  // namespace engine
