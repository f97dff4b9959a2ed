/*
 * Shows the current file log as painted cards, or a placeholder widget while the log has no rows.
 * The page listens for a change of the log list, wraps the new list in an item model and lets that
 * model's signals switch the shown widget or lay the rows out again. The delegate measures and
 * paints each card from the same text helpers that the page uses to report its drawn texts, so a
 * change to a card's lines has to keep height and positions in step.
 */
#include "desktop/pages/file_transfer_log_page.h"

#include <QFontInfo>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <string_view>

#include "common/common.h"
#include "common/formatting.h"
#include "models/global_ffi.h"
#include "common/text_contrast.h"
#include "common/theme.h"
#include "desktop/pages/file_pictures.h"
#include "desktop/pages/no_transfers_card.h"
#include "engine/engine.h"
#include "models/cm_file_model.h"
#include "models/model.h"

namespace desktop {

namespace {

constexpr int kMargin = 12;
constexpr int kGap = 5;
constexpr int kIconColumn = 50;
constexpr int kLine = 18;

// The test for a positive size also protects the bar's division in paint(): no bar text exists
// without it, so a total of zero is never divided by.
bool showsProgress(const models::CmFileLog& entry) {
  return entry.totalSize > 0 && entry.jobState == models::JobState::inProgress;
}

bool isTransfer(const models::CmFileLog& entry) {
  return entry.fileAction == models::CmFileAction::remoteToLocal || entry.fileAction == models::CmFileAction::localToRemote;
}

// Both transfer directions share one arrow asset, turned by half a circle for localToRemote. The
// none action gives a null pixmap, which paint() skips.
QPixmap actionPicture(models::CmFileAction action, const QColor& colour) {
  switch (action) {
    case models::CmFileAction::remoteToLocal:
      return assetPicture("arrow.svg", 20, colour);
    case models::CmFileAction::localToRemote:
      return assetPicture("arrow.svg", 20, colour).transformed(QTransform().rotate(180));
    case models::CmFileAction::remove:
      return assetPicture("trash.svg", 20, colour);
    case models::CmFileAction::createDir:
      return assetPicture("folder_new.svg", 20, colour);
    case models::CmFileAction::rename:
      return assetPicture("file.svg", 20, colour);
    case models::CmFileAction::none:
      break;
  }
  return {};
}

// Where the card of the entry in the row's box draws its texts: the action's label under its icon, the path, the
// detail lines and the bar's text on its track.
std::vector<FileLogText> cardTexts(engine::Engine& window, const models::CmFileLog& entry, const QRect& row,
                                   const QFont& font) {
  // The row's box includes the gap below the card, so it is taken off before anything is placed.
  const QRect card = row.adjusted(0, 0, 0, -kGap);
  std::vector<FileLogText> texts;
  texts.push_back({"action", QString::fromStdString(common::translate(window, fileActionLabel(entry.fileAction))),
                   QRect(card.left(), card.top() + 30, kIconColumn, 2 * kLine)});
  const int left = card.left() + kIconColumn + 4;
  // QRect::right() is the last pixel inside the box. For a row 300 wide at x 0, right is 299 and
  // left is 54, which leaves 299 - 8 - 54 = 237 for the texts.
  const int width = card.right() - 8 - left;
  int y = card.top() + 8;
  texts.push_back({"path", QFontMetrics(font).elidedText(QString::fromStdString(entry.path), Qt::ElideMiddle, width),
                   QRect(left, y, width, kLine)});
  for (const QString& line : fileLogDetails(window, entry)) {
    y += kLine;
    texts.push_back({"detail", line, QRect(left, y, width, kLine)});
  }
  // Here y is still the top of the last line placed, hence the extra kLine. With two details the
  // path is at 8, the details at 26 and 44, and the bar at 64, ending at 78 of a card 88 high.
  if (const std::optional<QString> bar = fileLogBarText(entry)) {
    texts.push_back({"bar", *bar, QRect(left, y + kLine + 2, width, kLine - 4)});
  }
  return texts;
}

// Counts the same lines that cardTexts() places, so the two must change together. The second value
// is the room for the icon and a label of two lines: 72. One to three lines need at most 3 * 18 +
// 16 = 70 and so get 72, while four lines get 88.
int cardHeight(engine::Engine& window, const models::CmFileLog& entry) {
  const int lines = 1 + static_cast<int>(fileLogDetails(window, entry).size()) + (fileLogBarText(entry) ? 1 : 0);
  return std::max(lines * kLine + 16, 30 + 2 * kLine + 6);
}

class LogCardDelegate : public QStyledItemDelegate {
 public:
  LogCardDelegate(engine::Engine& window, QObject* parent) : QStyledItemDelegate(parent), window_(window) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // An index without an entry takes up just the gap, and paint() draws nothing for it.
    const models::CmFileLog* entry = entryOf(index);
    return QSize(option.rect.width(), (entry ? cardHeight(window_, *entry) : 0) + kGap);
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const models::CmFileLog* entry = entryOf(index);
    if (!entry) return;
    const common::ThemeData& theme = common::MyTheme::themeOf(common::MyTheme::shell(window_).mode.get());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect.adjusted(0, 0, 0, -kGap);
    QPainterPath shape;
    shape.addRoundedRect(card, 10, 10);
    painter->fillPath(shape, theme.card);
    const QColor text = theme.text();
    const QPixmap icon = actionPicture(entry->fileAction, text);
    if (!icon.isNull()) painter->drawPixmap(card.left() + (kIconColumn - 20) / 2, card.top() + 8, icon);
    QFont small = option.font;
    // The shell's font has a pixel size and no point size.
    small.setPixelSize(static_cast<int>(QFontInfo(option.font).pixelSize() * 0.85));
    // The path was shortened to fit using option.font, so it has to be drawn in that font and not
    // in the small one.
    for (const FileLogText& shown : cardTexts(window_, *entry, option.rect, option.font)) {
      const std::string_view what = shown.what;
      painter->setFont(what == "path" ? option.font : small);
      painter->setPen(what == "detail" ? common::shadedToRead(QColor(Qt::gray), theme.card) : text);
      if (what == "action") {
        painter->drawText(shown.box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, shown.text);
      } else if (what == "bar") {
        // The rest of the track in the divider's grey and the share done in the accent, each deepened where the
        // look's text would not read on it.
        auto reads = [&](const QColor& fill) { return common::contrastRatio(text, fill) >= common::kReadableContrast; };
        // The divider is first laid over the card's colour, so the contrast is measured against
        // the colour that really ends up behind the text.
        const QColor rest = common::composited(theme.colors.divider, theme.card);
        painter->fillRect(shown.box, reads(rest) ? rest : common::darkenedUnder(rest, text));
        // The cap keeps the fill inside the track if more bytes are counted than the total. With
        // 50 of 200 bytes on a track 237 wide, the share is 0.25 and the fill 59 pixels.
        const double share =
            std::min(static_cast<double>(entry->finishedSize) / static_cast<double>(entry->totalSize), 1.0);
        const QSize done(static_cast<int>(shown.box.width() * share), shown.box.height());
        painter->fillRect(QRect(shown.box.topLeft(), done), reads(theme.accent) ? theme.accent : theme.accentFill);
        // Drawn after both fills, which would otherwise cover it.
        painter->drawText(shown.box, Qt::AlignCenter, shown.text);
      } else {
        painter->drawText(shown.box, Qt::AlignLeft | Qt::AlignVCenter, shown.text);
      }
    }
    painter->restore();
  }

 private:
  // The cast is unchecked: this delegate may serve only a view whose model is exactly this
  // ObservableModel. A proxy model put in between would make it undefined behaviour.
  static const models::CmFileLog* entryOf(const QModelIndex& index) {
    return static_cast<const engine::ObservableModel<models::CmFileLogList>*>(index.model())->row(index);
  }
  engine::Engine& window_;
};

}  // namespace

// Returns the untranslated text, which cardTexts() passes to translate(); none gives an empty
// string.
std::string fileActionLabel(models::CmFileAction action) {
  switch (action) {
    case models::CmFileAction::remoteToLocal: return "Send";
    case models::CmFileAction::localToRemote: return "Receive";
    case models::CmFileAction::remove: return "Delete";
    case models::CmFileAction::createDir: return "Create Folder";
    case models::CmFileAction::rename: return "Rename";
    case models::CmFileAction::none: break;
  }
  return "";
}

// Each line returned here makes the card one line taller. A running transfer of known size gives
// Total and Speed; once it stops, Speed goes and its state text comes instead. A removal with size
// zero gives no lines.
QStringList fileLogDetails(engine::Engine& window, const models::CmFileLog& entry) {
  QStringList lines;
  auto tr = [&](const char* text) { return QString::fromStdString(common::translate(window, text)); };
  if (entry.totalSize > 0) {
    lines << tr("Total") + " " + QString::fromStdString(common::readableFileSize(static_cast<double>(entry.totalSize)));
  }
  if (showsProgress(entry)) {
    lines << tr("Speed") + " " + QString::fromStdString(common::readableFileSize(entry.speed)) + "/s";
  }
  if (isTransfer(entry) && entry.jobState != models::JobState::inProgress) {
    lines << QString::fromStdString(common::translate(window, entry.display(window)));
  }
  return lines;
}

// An absent value, unlike an empty string, tells cardHeight() to reserve no line and cardTexts()
// to place no bar.
std::optional<QString> fileLogBarText(const models::CmFileLog& entry) {
  if (!showsProgress(entry)) return std::nullopt;
  return QString::fromStdString(models::percentText(entry.finishedSize, entry.totalSize));
}

FileTransferLogPage::FileTransferLogPage(engine::Engine& window, QWidget* parent)
    : QStackedWidget(parent), window_(window) {
  setObjectName("fileTransferLogPage");
  setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  empty_ = new NoTransfersCard(window_);
  addWidget(empty_);
  list_ = new QListView;
  list_->setObjectName("fileLogCards");
  list_->setFrameShape(QFrame::NoFrame);
  list_->setStyleSheet("QListView { background: transparent; }");  // the cards stand on the page, not on a card
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  // Cards are at least 72 pixels high, so scrolling by whole items would move in large jumps.
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setItemDelegate(new LogCardDelegate(window_, list_));
  addWidget(list_);
  // Comes after both widgets are added, because follow() sets the list's model and ends by
  // choosing between the two.
  watch_ = models::globalFFI(window_).cmFileModel->currentLogs.listen([this] { follow(); });
  follow();
}

void FileTransferLogPage::follow() {
  logs_ = models::globalFFI(window_).cmFileModel->currentLogs.get();
  // The old model is deleted only after the view has moved to the new one, so the view never holds
  // a freed model.
  auto* previous = model_;
  model_ = new engine::ObservableModel<models::CmFileLogList>(
      *logs_, 1,
      [](const models::CmFileLog& entry, int, int role) -> QVariant {
        // The delegate paints from the entry itself and not from these roles. The tooltip gives
        // the full path, which the card may show shortened in the middle.
        return role == Qt::DisplayRole || role == Qt::ToolTipRole ? QVariant(QString::fromStdString(entry.path)) : QVariant();
      },
      this);
  list_->setModel(model_);
  delete previous;
  // These connections end with the model that sends the signals, so they are made anew for every
  // model.
  connect(model_, &QAbstractItemModel::rowsInserted, this, [this] { showCurrent(); });
  connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] { showCurrent(); });
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { showCurrent(); });
  // A changed entry can change its card's height, for example from 88 to 72 when a transfer stops,
  // so a repaint alone would leave the rows below misplaced.
  connect(model_, &QAbstractItemModel::dataChanged, list_, [this] { list_->doItemsLayout(); });
  showCurrent();
}

// Computes the texts again instead of storing them while painting. The boxes are in the viewport's
// coordinates, so they shift as the list scrolls.
std::vector<FileLogText> FileTransferLogPage::drawnTexts(int row) const {
  const models::CmFileLog* entry = model_->row(model_->index(row, 0));
  if (!entry) return {};
  return cardTexts(window_, *entry, list_->visualRect(model_->index(row, 0)), list_->font());
}

void FileTransferLogPage::showCurrent() {
  // The cast gives both branches of the conditional a common type, as the two widget classes
  // differ.
  setCurrentWidget(model_->rowCount() == 0 ? empty_ : static_cast<QWidget*>(list_));
}

}  // namespace desktop
