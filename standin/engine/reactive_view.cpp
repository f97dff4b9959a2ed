/*
 * Runs a view's builder and matches what it asks for with the widgets of the run before. A tree of
 * nodes mirrors the containers: entering one moves its old children into a frame, each request
 * takes a match from there or adds a new node, and leaving discards the rest and orders the
 * layout. The view tracks the notifiers read during the build and schedules one rebuild when they
 * change.
 */
#include "engine/reactive_view.h"

#include <QBoxLayout>
#include <QMetaObject>
#include <QPointer>
#include <QStackedLayout>
#include <QtGlobal>
#include <algorithm>
#include <stdexcept>

namespace engine {

namespace {

// Takes the space left along a box layout.
class Spacer : public QWidget {
 public:
  // Asks for no room itself; the stretch factor 1 given in arrange makes it grow.
  QSize sizeHint() const override { return {0, 0}; }
};

template <typename Box>
void setUpBox(QWidget* widget) {
  auto box = new Box(widget);
  box->setContentsMargins(0, 0, 0, 0);
}

}  // namespace

ColumnBox::ColumnBox() { setUpBox<QVBoxLayout>(this); }
RowBox::RowBox() { setUpBox<QHBoxLayout>(this); }

void syncText(QLineEdit* edit, const QString& text) {
  if (edit->text() == text) return;
  const int cursor = edit->cursorPosition();
  edit->setText(text);
  // The old position is kept if the new text reaches that far: cursor 8 in a text now 5 long goes
  // to 5.
  edit->setCursorPosition(std::min(cursor, static_cast<int>(text.size())));
}

// One built child: its widget, where its own children go, and those children.
struct ViewBuilder::Node {
  Node(QWidget* widget, std::type_index type, Key key) : widget(widget), type(type), key(std::move(key)) {}
  // Becomes null if the widget is destroyed elsewhere, so take and leave can skip it.
  QPointer<QWidget> widget;
  std::type_index type;
  Key key;
  QWidget* host = nullptr;
  std::vector<std::unique_ptr<Node>> children;
};

// The container being built: the children it had, those asked for so far.
struct ViewBuilder::Frame {
  Frame(Node* owner, QWidget* host) : owner(owner), host(host) {}
  Node* owner;
  QWidget* host;
  std::vector<std::unique_ptr<Node>> old;
  std::vector<std::unique_ptr<Node>> next;
  size_t cursor = 0;  // next unkeyed old child to match
  std::unordered_map<std::string, size_t> keyed;
  bool indexed = false;
};

namespace {

void arrange(QWidget* host, const std::vector<QWidget*>& order) {
  QLayout* layout = host->layout();
  if (!layout) {
    auto column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    layout = column;
  }
  auto box = qobject_cast<QBoxLayout*>(layout);
  auto stack = qobject_cast<QStackedLayout*>(layout);
  for (int i = 0; i < static_cast<int>(order.size()); ++i) {
    QWidget* widget = order[static_cast<size_t>(i)];
    QLayoutItem* item = layout->itemAt(i);
    // Positions before i are already right, so few widgets move: with A, B, C in a box and C, A, B
    // asked for, only C is moved.
    if (item && item->widget() == widget) continue;
    if (box) {
      box->removeWidget(widget);
      box->insertWidget(i, widget, dynamic_cast<Spacer*>(widget) ? 1 : 0);
    } else if (stack) {
      stack->removeWidget(widget);
      stack->insertWidget(i, widget);
    } else if (layout->indexOf(widget) < 0) {
      layout->addWidget(widget);  // other layouts: appended, their own placement kept
    }
  }
}

}  // namespace

ViewBuilder::ViewBuilder(Node& root) : root_(root) {}
ViewBuilder::~ViewBuilder() = default;

// Moves a matching node from the old children to the next ones and returns its widget; null tells
// the caller to create one and place it. A node of another kind stays among the old ones, so leave
// discards it.
QWidget* ViewBuilder::take(std::type_index type, const Key& key) {
  Frame& frame = *frames_.back();
  std::unique_ptr<Node>* match = nullptr;
  if (key.isSet()) {
    // The index is built at the first keyed request. Keys compare as text, so the number 5 and "5"
    // are the same key.
    if (!frame.indexed) {
      for (size_t i = 0; i < frame.old.size(); ++i)
        if (frame.old[i] && frame.old[i]->key.isSet()) frame.keyed.emplace(frame.old[i]->key.text(), i);
      frame.indexed = true;
    }
    auto found = frame.keyed.find(key.text());
    if (found != frame.keyed.end()) {
      match = &frame.old[found->second];
      // The slot is empty because an earlier request took it, so this one gets a new widget.
      if (!*match) qWarning("reactive view: key \"%s\" given twice in one container", key.text().c_str());
    }
  } else {
    while (frame.cursor < frame.old.size() && (!frame.old[frame.cursor] || frame.old[frame.cursor]->key.isSet()))
      ++frame.cursor;
    // The cursor moves on even when the kind then differs: with an old label and button, asking
    // for a button passes the label and makes a new button, and the old button is left for the
    // next unkeyed request.
    if (frame.cursor < frame.old.size()) match = &frame.old[frame.cursor++];
  }
  if (!match || !*match || (*match)->type != type || !(*match)->widget) return nullptr;
  QWidget* widget = (*match)->widget;
  frame.next.push_back(std::move(*match));
  return widget;
}

void ViewBuilder::place(QWidget* widget, std::type_index type, const Key& key) {
  Frame& frame = *frames_.back();
  widget->setParent(frame.host);
  frame.next.push_back(std::make_unique<Node>(widget, type, key));
}

void ViewBuilder::enter(QWidget* container) {
  Node* owner = &root_;
  // With no frame open the container is the view itself. Otherwise it must be, or lie inside, a
  // child already added to the innermost open container; the latest children are searched first.
  if (!frames_.empty()) {
    auto& next = frames_.back()->next;
    auto found = std::find_if(next.rbegin(), next.rend(), [&](const std::unique_ptr<Node>& node) {
      return node->widget == container || (node->widget && node->widget->isAncestorOf(container));
    });
    if (found == next.rend()) throw std::logic_error("ViewBuilder::inside: not in a child added here");
    owner = found->get();
  }
  auto frame = std::make_unique<Frame>(owner, container);
  frame->old = std::move(owner->children);
  owner->children.clear();
  frames_.push_back(std::move(frame));
}

void ViewBuilder::leave() {
  std::unique_ptr<Frame> frame = std::move(frames_.back());
  frames_.pop_back();
  for (auto& gone : frame->old) {
    if (!gone || !gone->widget) continue;
    if (auto layout = frame->host->layout()) layout->removeWidget(gone->widget);
    // Hidden at once but destroyed later by the event loop, so a signal handler of this widget
    // that triggers a rebuild can still finish.
    gone->widget->hide();
    gone->widget->deleteLater();
  }
  std::vector<QWidget*> order;
  order.reserve(frame->next.size());
  for (const auto& node : frame->next)
    if (node->widget) order.push_back(node->widget);
  arrange(frame->host, order);
  frame->owner->host = frame->host;
  frame->owner->children = std::move(frame->next);
}

void ViewBuilder::stretch(const Key& key) { add<Spacer>(key); }

ReactiveView::ReactiveView(Builder builder, QWidget* parent)
    : QWidget(parent), builder_(std::move(builder)), root_(std::make_unique<ViewBuilder::Node>(this, typeid(ReactiveView), Key())) {
  auto layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  rebuild();
}

ReactiveView::~ReactiveView() = default;

void ReactiveView::rebuild() {
  if (building_) {  // asked from inside the builder: once it is done
    scheduleRebuild();
    return;
  }
  // Cleared before the builder runs, so a change heard during the build schedules another one. It
  // also turns a call already queued into a no-op after a direct rebuild.
  rebuildPending_ = false;
  ReadTracker tracker;
  {
    building_ = true;
    // Resets the flag even when the builder throws; left set, it would make later rebuilds only
    // reschedule themselves.
    struct Done {
      bool& building;
      ~Done() { building = false; }
    } done{building_};
    ViewBuilder ui(*root_);
    ui.inside(this, [&] { builder_(ui); });
  }
  const auto& read = tracker.read();
  // The subscriptions are kept when the same notifiers were read in the same order. heardBy
  // compares listener tables, so a notifier that has dropped its listeners counts as different and
  // is subscribed to again.
  const bool same = read.size() == subscriptions_.size() &&
                    std::equal(read.begin(), read.end(), subscriptions_.begin(),
                               [](const ChangeNotifier* notifier, const Subscription& s) { return notifier->heardBy(s); });
  if (!same) subscriptions_ = tracker.subscribeAll([this] { scheduleRebuild(); });
  ++buildCount_;
}

void ReactiveView::scheduleRebuild() {
  if (rebuildPending_) return;
  rebuildPending_ = true;
  // Posted to the view itself: it does not run once the view is gone.
  QMetaObject::invokeMethod(
      this, [this] { if (rebuildPending_) rebuild(); }, Qt::QueuedConnection);
}

}  // namespace engine
