#pragma once
// A view that keeps its widgets when it rebuilds.
//
// The builder describes the view's children in order; it runs once at once, and again on the next loop
// turn after any observable it read changed (several changes make one rebuild). Each rebuild is matched
// with what is there:
//  - ui.add<W>(key) asks for a child of kind W. Without a key it is matched by position among the
//    unkeyed children of its container; with a key (a peer id, a tab key, a file name) by that key,
//    wherever it was. A match of the same kind is the very widget already there: it keeps its text,
//    cursor, selection, focus, scroll position and open popups, and the builder updates it in place.
//  - Only children not matched are created (their init function runs then, once: connect signals and
//    set what the user edits there), and only children not asked for again are destroyed. A kind
//    made with arguments is asked for with ui.make(key, [&] { return new W(...); }).
//  - Children go into their container's layout in the order asked for (a column when the container has
//    no layout; box and stacked layouts are kept in order).
// Qt setters usually return early for an equal value; QLineEdit::setText does not (it moves the
// cursor), so update a field that the user types into with syncText.
//
// Long lists (thousands of rows) belong in an item view over an ObservableModel (observable_model.h):
// here every rebuild walks all children of the view.
//
// Example: a dialog with a field the user types into, an error line, and one row per peer.
//   engine::Observable<QString> draft, error;
//   engine::ObservableList<Peer> peers;
//   auto view = new engine::ReactiveView([&](engine::ViewBuilder& ui) {
//     auto name = ui.add<QLineEdit>({}, [&](QLineEdit* edit) {       // runs when the field is made
//       QObject::connect(edit, &QLineEdit::textEdited, [&](const QString& text) { draft.set(text); });
//     });
//     engine::syncText(name, draft.get());     // equal text: untouched, so the cursor stays
//     ui.add<QLabel>()->setText(error.get());  // the same label, its text updated
//     for (const Peer& peer : peers.items()) {
//       ui.row(peer.id, [&] {                   // keyed: the row follows its peer when the list is reordered
//         ui.add<QLabel>()->setText(peer.name);
//         ui.add<QPushButton>({}, [id = peer.id](QPushButton* button) {  // capture by value: runs later
//           QObject::connect(button, &QPushButton::clicked, [id] { connectTo(id); });
//         })->setText("Connect");
//       });
//     }
//     auto ok = ui.make({}, [&] { return new QPushButton("OK"); });  // made once, with arguments
//     ok->setEnabled(!draft.get().isEmpty());
//     ui.stretch();
//   });
#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/reactive.h"

namespace engine {

// The key of a child: a text or a number; the default key is none.
class Key {
 public:
  Key() = default;
  Key(std::string text) : text_(std::move(text)), set_(true) {}
  Key(const char* text) : Key(std::string(text)) {}
  Key(const QString& text) : Key(text.toStdString()) {}
  template <std::integral N>
  Key(N number) : Key(std::to_string(number)) {}
  bool isSet() const { return set_; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  bool set_ = false;
};

// A container whose children stand in a column, or in a row; no margins.
class ColumnBox : public QWidget {
 public:
  ColumnBox();
};
class RowBox : public QWidget {
 public:
  RowBox();
};

// Sets the text only when it differs (keeping the cursor where it can stay).
void syncText(QLineEdit* edit, const QString& text);

class ViewBuilder {
 public:
  // The child of kind W for this place or key; made (then init(W*) run) when there is none.
  template <typename W, typename Init = std::nullptr_t>
  W* add(const Key& key = {}, Init&& init = nullptr) {
    bool made = false;
    W* widget = make(key, [&made] {
      made = true;
      return new W();
    });
    if constexpr (!std::is_same_v<std::decay_t<Init>, std::nullptr_t>) {
      if (made) init(widget);
    }
    return widget;
  }

  // The same for a kind made with arguments: make() answers a new widget (new W(...)) and runs only
  // when there is none; later builds update the one there.
  template <typename Make>
  auto make(const Key& key, Make&& factory) {
    using W = std::remove_pointer_t<std::invoke_result_t<Make&>>;
    if (QWidget* found = take(typeid(W), key)) return static_cast<W*>(found);
    W* widget = factory();
    place(widget, typeid(W), key);
    return widget;
  }

  // Children asked for inside build() go into container: a child just added, or a widget inside it
  // (such as a scroll area's inner widget).
  template <typename Build>
  void inside(QWidget* container, Build&& build) {
    enter(container);
    Leave leave{this};
    build();
  }

  // A column or a row of the children that build() asks for.
  template <typename Build>
  ColumnBox* column(const Key& key, Build&& build) {
    auto box = add<ColumnBox>(key);
    inside(box, build);
    return box;
  }
  template <typename Build>
  RowBox* row(const Key& key, Build&& build) {
    auto box = add<RowBox>(key);
    inside(box, build);
    return box;
  }

  // Space that takes what is left along the container's layout.
  void stretch(const Key& key = {});

 private:
  friend class ReactiveView;
  struct Node;
  struct Frame;
  struct Leave {
    ViewBuilder* builder;
    ~Leave() { builder->leave(); }
  };
  explicit ViewBuilder(Node& root);
  ~ViewBuilder();
  QWidget* take(std::type_index type, const Key& key);
  void place(QWidget* widget, std::type_index type, const Key& key);
  void enter(QWidget* container);
  void leave();

  Node& root_;
  std::vector<std::unique_ptr<Frame>> frames_;
};

class ReactiveView : public QWidget {
 public:
  using Builder = std::function<void(ViewBuilder&)>;
  explicit ReactiveView(Builder builder, QWidget* parent = nullptr);
  ~ReactiveView() override;
  // Builds again now.
  void rebuild();
  int buildCount() const { return buildCount_; }

 private:
  void scheduleRebuild();

  Builder builder_;
  std::unique_ptr<ViewBuilder::Node> root_;
  std::vector<Subscription> subscriptions_;
  bool rebuildPending_ = false;
  bool building_ = false;
  int buildCount_ = 0;
};

}  // namespace engine
