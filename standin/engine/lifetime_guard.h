#pragma once
// LifetimeGuard: the one way a coroutine touches its owners after a suspension.
//
// What ends by itself when its window goes, and so needs no guard of its own:
// - a core call (a bridge method's task): its reply port ends the waiting coroutine with engine::OwnerGone
//   once the window is gone;
// - a method-channel call (MethodChannel::call): the messenger ends what it still owes with OwnerGone on a
//   later loop turn.
// Such an await never hangs on a window that went, and its frame is released. What it does not protect is
// what the coroutine touches after it: `this`, a widget, a page, a model or an Engine&. Those are reached
// only through a guard over them, made before the first suspension and awaited through:
//
//   QCoro::Task<> Page::loadName(engine::Engine& window) {
//     auto alive = engine::guard(this, window).checked();   // ends here when either is gone already
//     std::string name = co_await alive(bridge(window).mainGetOption("name"));
//     label_->setText(QString::fromStdString(name));         // `this` and the window live here
//     co_await alive(engine::delay(std::chrono::seconds(1)));
//     label_->clear();
//   }
//
// A coroutine that touches nothing of its owners after an await awaits it bare. At resumption the guard
// checks every owner; when one is gone the coroutine ends there quietly: the guard throws OwnerGone, which
// unwinds the coroutine's frame (its locals are destroyed, nothing else runs) and the coroutines that await
// it, and engine::spawn drops it. Owners are QObjects (watched through QPointer), an Engine (the window) and
// models held by shared_ptr (watched weakly).
//
// Rules that go with it:
// - Start with checked() when the lines before the first suspension touch an owner: the coroutine ends
//   there, not later, when one is already gone. A session or model held weakly is not held across an await:
//   lock it for the lines that read it, then let it go.
// - Capture values, not locals by reference, in what the coroutine hands out; never build a capturing
//   lambda inside a co_await expression's arguments: make it a named local first.
// - OwnerGone is no std::exception, so a catch (const std::exception&) lets it pass by itself; a catch (...)
//   in a guarded coroutine starts with engine::rethrowIfOwnerGone().
// - A coroutine that waits for a coroutine with other owners is ended by that one's guard too.
#include <QObject>
#include <QPointer>
#include <concepts>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

namespace engine {

class Engine;

// Thrown into a guarded coroutine whose owner went while it waited; not an error.
struct OwnerGone {};
static_assert(!std::is_base_of_v<std::exception, OwnerGone>, "a catch of std::exception must let OwnerGone pass");

// The first line of a catch (...) in a guarded coroutine: rethrows the exception being handled when it is
// OwnerGone, so the coroutine still ends quietly; any other is left to the handler.
inline void rethrowIfOwnerGone() {
  try {
    throw;
  } catch (const OwnerGone&) {
    throw;
  } catch (...) {
  }
}

namespace detail {

template <typename A>
concept HasMemberCoAwait = requires(A&& a) { std::forward<A>(a).operator co_await(); };
template <typename A>
concept HasFreeCoAwait = requires(A&& a) { operator co_await(std::forward<A>(a)); };
template <typename A>
concept HasQCoroAwaiter = requires { typename QCoro::detail::awaiter_type_t<std::remove_cvref_t<A>>; };

// The awaiter co_await would use for the awaitable a of category A (T& for an lvalue, T for an rvalue):
// its operator co_await, QCoro's awaiter for a Qt type, or a itself.
template <typename A>
decltype(auto) awaiterOf(std::remove_reference_t<A>& a) {
  if constexpr (HasMemberCoAwait<A>) {
    return std::forward<A>(a).operator co_await();
  } else if constexpr (HasFreeCoAwait<A>) {
    return operator co_await(std::forward<A>(a));
  } else if constexpr (HasQCoroAwaiter<A>) {
    return QCoro::detail::awaiter_type_t<std::remove_cvref_t<A>>{a};
  } else {
    return static_cast<std::remove_reference_t<A>&>(a);
  }
}

}  // namespace detail

class LifetimeGuard {
 public:
  LifetimeGuard() = default;

  // Adds an owner: a QObject, an Engine, or a model held by shared_ptr / weak_ptr.
  void watch(const QObject* object);
  void watch(Engine& window);
  template <typename T>
  void watch(const std::shared_ptr<T>& model) {
    watch(std::weak_ptr<T>(model));
  }
  template <typename T>
  void watch(std::weak_ptr<T> model) {
    weak_.push_back([model = std::move(model)] { return !model.expired(); });
  }

  // Whether every owner still lives.
  bool alive() const;
  explicit operator bool() const { return alive(); }
  // Ends the coroutine (throws OwnerGone) when an owner is gone.
  void check() const {
    if (!alive()) throw OwnerGone{};
  }
  // The guard, checked now: `auto alive = engine::guard(this).checked();` starts a coroutine that ends at
  // once when an owner is already gone.
  LifetimeGuard checked() const& {
    check();
    return *this;
  }
  LifetimeGuard checked() && {
    check();
    return std::move(*this);
  }

  // Awaits the awaitable; ends the coroutine at resumption when an owner went meanwhile. An lvalue is
  // awaited where it lies (it need not move), an rvalue is held until the await ends.
  template <typename A>
  auto operator()(A&& awaitable) const {
    return Guarded<A>{*this, std::forward<A>(awaitable)};
  }

 private:
  template <typename A>
  struct Guarded {
    const LifetimeGuard& guard;
    A awaitable;
    decltype(detail::awaiterOf<A>(std::declval<std::remove_reference_t<A>&>())) awaiter =
        detail::awaiterOf<A>(awaitable);

    bool await_ready() { return awaiter.await_ready(); }
    template <typename Promise>
    auto await_suspend(std::coroutine_handle<Promise> handle) {
      return awaiter.await_suspend(handle);
    }
    decltype(auto) await_resume() {
      guard.check();
      return awaiter.await_resume();
    }
  };

  std::vector<QPointer<const QObject>> objects_;
  std::vector<std::function<bool()>> weak_;
};

namespace detail {
inline void watchAll(LifetimeGuard&) {}
template <typename Owner, typename... Rest>
void watchAll(LifetimeGuard& guard, Owner&& owner, Rest&&... rest) {
  guard.watch(std::forward<Owner>(owner));
  watchAll(guard, std::forward<Rest>(rest)...);
}
}  // namespace detail

// A guard over the given owners (each a QObject*, an Engine&, a shared_ptr or a weak_ptr).
template <typename... Owners>
LifetimeGuard guard(Owners&&... owners) {
  LifetimeGuard made;
  detail::watchAll(made, std::forward<Owners>(owners)...);
  return made;
}

}  // namespace engine
