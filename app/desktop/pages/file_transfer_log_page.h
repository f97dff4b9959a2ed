#pragma once
// FileTransferLogPage: the connection manager's side page for a file-transfer client, a live list of what
// the remote user did to this computer's files, one card per entry of the selected client's file log.
#include <QListView>
#include <QStackedWidget>
#include <QStringList>
#include <vector>

#include "engine/observable_model.h"
#include "engine/reactive.h"
#include "models/cm_file_model.h"

namespace engine {
class Engine;
}

namespace desktop {

// The label of an entry's action ("Send", "Receive", "Delete", "Create Folder", "Rename"), empty for none.
std::string fileActionLabel(models::CmFileAction action);
// The lines under an entry's file name: Total, Speed and the display text, as they apply.
QStringList fileLogDetails(engine::Engine& window, const models::CmFileLog& entry);
// The bar's text ("37%"), or none when the entry shows no bar.
std::optional<QString> fileLogBarText(const models::CmFileLog& entry);

// A text a card draws: what it is ("action", "path", "detail" or "bar"), the text, and where, in the list's viewport.
struct FileLogText {
  const char* what;
  QString text;
  QRect box;
};

class FileTransferLogPage : public QStackedWidget {
 public:
  explicit FileTransferLogPage(engine::Engine& window, QWidget* parent = nullptr);
  QListView* list() const { return list_; }
  // The texts the card of the list's row draws.
  std::vector<FileLogText> drawnTexts(int row) const;
  QWidget* emptyCard() const { return empty_; }
  // The list shown now.
  const models::CmFileLogList* logs() const { return logs_.get(); }

 private:
  void follow();
  void showCurrent();

  engine::Engine& window_;
  std::shared_ptr<models::CmFileLogList> logs_;
  engine::ObservableModel<models::CmFileLogList>* model_ = nullptr;
  QListView* list_ = nullptr;
  QWidget* empty_ = nullptr;
  engine::Subscription watch_;
};

}  // namespace desktop
