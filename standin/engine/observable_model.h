#pragma once
// An item model over an observable list or map, for long lists: one row per item, each change passed
// on as Qt's row signals (rows inserted, removed, data changed), so that a QListView, QTableView or
// QTreeView over it lays out and draws only the rows that changed and only the rows in sight. A grid of
// tiles is a QListView in icon mode with a delegate, which finds its item through row(). Give a
// QListView of thousands of rows uniform item sizes, or its layout asks every row for its size.
//
// Example: peers in a table of two columns.
//   engine::ObservableList<Peer> peers;
//   auto model = new engine::ObservableModel(peers, 2, [](const Peer& peer, int column, int role) -> QVariant {
//     if (role != Qt::DisplayRole) return {};
//     return column == 0 ? QString::fromStdString(peer.id) : QString::fromStdString(peer.name);
//   }, table);
//   model->setHeaders({"ID", "Name"});
//   table->setModel(model);
//   peers.add(peer);  // one row inserted; the table draws that row
//
// This is the one way to build a long list (chat messages, file lists, logs): the rows live in an
// ObservableList, the view draws them through a delegate (see common/widgets/chat_page.cpp with
// chat_rows.h and chat_bubble_delegate.h), and a new item costs one row, never a rebuild.
//
// One list is a view of widgets instead: the peer grid (common/widgets/lazy_peer_grid.h). A peer card is a
// live widget (hover look, "more" button, selection box, online dot, its own gestures and menu), the shown
// peers are capped at 1000, and the grid builds a card only when it comes near the view and keeps it, so
// what a frame costs follows the cards in sight, not the list; a delegate would have to redraw and re-hit
// all of that by hand. Nothing else takes that path: a list that can grow without a bound is a model here.
//
// The model answers no rows once its list or map is destroyed.
#include <QAbstractTableModel>
#include <QStringList>
#include <QVariant>
#include <functional>

#include "engine/reactive.h"

namespace engine {

template <typename Source>
class ObservableModel : public QAbstractTableModel {
 public:
  using Row = typename Source::Row;
  // What a cell shows for a role (display, decoration, tool tip, ...); an empty value for none.
  using Cell = std::function<QVariant(const Row& row, int column, int role)>;

  ObservableModel(const Source& source, int columns, Cell cell, QObject* parent = nullptr)
      : QAbstractTableModel(parent),
        source_(&source),
        columns_(columns),
        cell_(std::move(cell)),
        subscription_(source.listenRows([this](const RowChange& change, bool done) { follow(change, done); })) {}

  void setHeaders(QStringList headers) {
    headers_ = std::move(headers);
    if (columns_ > 0) emit headerDataChanged(Qt::Horizontal, 0, columns_ - 1);
  }

  // The item of an index, or null for an index outside the rows.
  const Row* row(const QModelIndex& index) const {
    if (!source_ || !index.isValid() || index.row() >= rowCount()) return nullptr;
    return &source_->row(static_cast<size_t>(index.row()));
  }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() || !source_ ? 0 : static_cast<int>(source_->rowCount());
  }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : columns_; }
  QVariant data(const QModelIndex& index, int role) const override {
    const Row* item = row(index);
    return item ? cell_(*item, index.column(), role) : QVariant();
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers_.size())
      return headers_[section];
    return QAbstractTableModel::headerData(section, orientation, role);
  }

 private:
  void follow(const RowChange& change, bool done) {
    const int first = static_cast<int>(change.first), last = static_cast<int>(change.first + change.count) - 1;
    switch (change.kind) {
      case RowChange::Kind::inserted:
        done ? endInsertRows() : beginInsertRows({}, first, last);
        break;
      case RowChange::Kind::removed:
        done ? endRemoveRows() : beginRemoveRows({}, first, last);
        break;
      case RowChange::Kind::changed:
        if (done) emit dataChanged(index(first, 0), index(last, columns_ - 1));
        break;
      case RowChange::Kind::reset:
        done ? endResetModel() : beginResetModel();
        break;
      case RowChange::Kind::gone:  // its rows are already destroyed
        source_ = nullptr;
        beginResetModel();
        endResetModel();
        break;
    }
  }

  const Source* source_;
  int columns_;
  Cell cell_;
  QStringList headers_;
  Subscription subscription_;
};

}  // namespace engine
