#pragma once
// The chooser of the current address book: the current book's name with a drop-down arrow; the open list
// has a search field and the books, the personal one first and set apart, the others by their lower case.
#include <QLineEdit>
#include <QListView>
#include <QToolButton>
#include <chrono>
#include <string>
#include <vector>

#include "engine/observable_model.h"
#include "engine/reactive.h"

namespace engine {
class Engine;
}

namespace book_chooser {

struct Row {
  std::string name;  // empty for the separator
  bool separator = false;
  bool operator==(const Row&) const = default;
};
// The rows for these book names whose untranslated name contains the search text, in either case.
std::vector<Row> rows(const std::vector<std::string>& names, const QString& search = {});

}  // namespace book_chooser

// The open list: a search field over the matching books.
class BookList : public QWidget {
 public:
  static constexpr std::chrono::milliseconds kTipDelay{500};
  BookList(engine::Engine& window, std::vector<std::string> names, int width);
  QLineEdit* search() const { return search_; }
  QListView* list() const { return list_; }
  std::vector<book_chooser::Row> shownRows() const;

 protected:
  // The row under the pointer shows its name as a tooltip after kTipDelay.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void choose(const QModelIndex& index);

  engine::Engine& window_;
  int hoverCount_ = 0;
  std::vector<std::string> names_;
  engine::ObservableList<book_chooser::Row> rows_;
  QLineEdit* search_;
  QListView* list_;
};

class BookChooser : public QToolButton {
 public:
  explicit BookChooser(engine::Engine& window, QWidget* parent = nullptr);
  // Shows the current book's name; disabled while "current-ab-name" is fixed.
  void refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void open();

  engine::Engine& window_;
};
