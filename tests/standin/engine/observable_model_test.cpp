/*
 * Checks the Qt item model that presents an observable list or map to a view. The tests change the
 * container and use signal spies to see which notifications the model sends, then read the cells
 * back through the model. Row changes have to arrive as changes of just those rows, a full
 * assignment as a reset, and the end of the container as a model without rows.
 */
#include <gtest/gtest.h>

#include <QListView>
#include <QSignalSpy>
#include <QTableView>
#include <memory>

#include "engine/observable_model.h"
#include "qt_test_support.h"

using namespace engine;

namespace {

// Answers for the display role alone; an invalid QVariant for other roles leaves the view to its
// defaults. The column is ignored, as the list has one.
QVariant shownText(const std::string& text, int, int role) {
  return role == Qt::DisplayRole ? QVariant(QString::fromStdString(text)) : QVariant();
}

// The row signals carry the parent, the first row and the last row, so the range is in arguments 1
// and 2.
std::pair<int, int> rowsOf(const QSignalSpy& spy, int at) {
  return {spy.at(at).at(1).toInt(), spy.at(at).at(2).toInt()};
}

TEST(ObservableModel, PassesOnEachRowChangeAsThatRowOnly) {
  test_support::ensureQtApp();
  ObservableList<std::string> names;
  names.assign({"a", "b"});
  ObservableModel model(names, 1, shownText);
  QListView view;
  view.setModel(&model);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

  // Starting from a, b the list becomes a b c, then z a b c, then z a B c, and last z B c. The
  // expected rows are positions at the time of each change, which is why "B" is reported at row 2
  // but ends up at row 1.
  names.add("c");
  names.insert(0, "z");
  names.replace(2, "B");
  names.removeAt(1);
  ASSERT_EQ(inserted.count(), 2);
  EXPECT_EQ(rowsOf(inserted, 0), std::make_pair(2, 2));
  EXPECT_EQ(rowsOf(inserted, 1), std::make_pair(0, 0));
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 2);
  ASSERT_EQ(removed.count(), 1);
  EXPECT_EQ(rowsOf(removed, 0), std::make_pair(1, 1));
  EXPECT_EQ(reset.count(), 0);
  ASSERT_EQ(model.rowCount(), 3);
  for (int row = 0; row < 3; ++row)
    EXPECT_EQ(model.index(row, 0).data().toString(), QString("zBc").mid(row, 1)) << row;
  EXPECT_EQ(*model.row(model.index(1, 0)), "B");
  // Row 3 is past the end, so the index is invalid and the lookup gives null.
  EXPECT_EQ(model.row(model.index(3, 0)), nullptr);

  // Replacing the whole content is announced as one reset, not as single row changes.
  names.assign({"x"});
  EXPECT_EQ(reset.count(), 1);
  EXPECT_EQ(model.rowCount(), 1);
}

TEST(ObservableModel, ShowsAMapInKeyOrderWithColumnsAndHeaders) {
  test_support::ensureQtApp();
  ObservableMap<std::string, int> jobs;
  ObservableModel model(jobs, 2, [](const std::pair<std::string, int>& job, int column, int role) -> QVariant {
    if (role != Qt::DisplayRole) return {};
    return column == 0 ? QVariant(QString::fromStdString(job.first)) : QVariant(job.second);
  });
  model.setHeaders({"File", "Done"});
  QTableView table;
  table.setModel(&model);
  jobs.set("b.txt", 10);
  jobs.set("a.txt", 50);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  // Keys are sorted, so "b.txt" is row 1 although it was set first. Changing its value reports
  // that row across both columns, from (1, 0) to (1, 1).
  jobs.set("b.txt", 20);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).toModelIndex(), model.index(1, 0));
  EXPECT_EQ(changed.at(0).at(1).toModelIndex(), model.index(1, 1));
  EXPECT_EQ(model.index(0, 0).data().toString(), "a.txt");
  EXPECT_EQ(model.index(1, 1).data().toInt(), 20);
  EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Done");
  EXPECT_EQ(model.columnCount(), 2);
}

TEST(ObservableModel, AnswersNoRowsOnceItsListIsGone) {
  test_support::ensureQtApp();
  auto names = std::make_unique<ObservableList<std::string>>();
  names->add("a");
  ObservableModel model(*names, 1, shownText);
  QListView view;
  view.setModel(&model);
  view.show();
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  // The list goes before the model and the view that still use it. The model resets once and from
  // then on must not read the list.
  names.reset();
  EXPECT_EQ(reset.count(), 1);
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_FALSE(model.index(0, 0).data().isValid());
  test_support::pumpFor(std::chrono::milliseconds(20));  // the view repaints without its rows
}

}  // namespace
