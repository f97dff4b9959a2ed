#pragma once
// FileManagerView: one pane of the file manager page, bound to its side's FileController: the side header,
// the navigation row (Back, Parent, the location box, Search or Clear, Refresh), the tool row (Home, Create
// Folder, Delete, More, Send or Receive) and the file list.
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "engine/lifetime_guard.h"
#include "engine/reactive.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace engine {
class Engine;
}
namespace models {
class FFI;
class FileController;
}  // namespace models

namespace desktop {

class FileListView;
class MenuButton;

enum class LocationStatus { bread, pathLocation, fileSearchBar };

class FileManagerView : public QWidget {
 public:
  FileManagerView(engine::Engine& window, models::FileController& controller, std::shared_ptr<models::FFI> ffi,
                  QWidget* parent = nullptr);
  ~FileManagerView() override;

  models::FileController& controller() const { return controller_; }
  FileListView* list() const { return list_; }
  LocationStatus locationStatus() const { return status_; }
  const QString& searchText() const { return searchText_; }
  QLineEdit* locationField() const { return field_; }
  QWidget* breadcrumb() const { return crumbs_; }
  QScrollArea* breadcrumbScroll() const { return crumbScroll_; }
  // The line under the path box that tells why a folder could not be listed; hidden while there is none.
  QLabel* listingError() const { return listingError_; }
  QWidget* locationBox() const;
  // Clears the selection, then filters the list by the text.
  void onSearchText(const QString& text);
  // The breadcrumb's texts, in order.
  QStringList breadcrumbTexts() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* header();
  QWidget* navigationRow();
  QWidget* toolRow();
  MenuButton* iconButton(const char* name, const QString& picture, const char* tooltip, std::function<void()> action,
                         int turns = 0);
  void setStatus(LocationStatus status);
  void tapLocation();
  void rebuildBreadcrumb();
  void updateButtons();
  void scrollBreadcrumbToEnd();
  // Asks the core for the side's platform (it may only be known once the session is up) and shows its picture.
  void askPlatform();
  QCoro::Task<> showPlatform();
  void showListingError();
  void showMoreMenu(QPoint at);
  // The root menu under the breadcrumb, as wide as it: "This PC" or "/", then a Windows side's drives; it
  // completes once the menu is open.
  QCoro::Task<> openRootMenu();
  bool isWindowsStyle() const;

  engine::Engine& window_;
  engine::LifetimeGuard windowAlive_ = engine::guard(window_);
  models::FileController& controller_;
  std::shared_ptr<models::FFI> ffi_;
  LocationStatus status_ = LocationStatus::bread;
  QString searchText_;
  FileListView* list_ = nullptr;
  QLabel* platform_ = nullptr;
  bool askingPlatform_ = false;
  QLabel* listingError_ = nullptr;
  QStackedWidget* location_ = nullptr;
  QScrollArea* crumbScroll_ = nullptr;
  QWidget* crumbs_ = nullptr;
  QLineEdit* field_ = nullptr;
  MenuButton* searchButton_ = nullptr;
  QHBoxLayout* navigation_ = nullptr;
  MenuButton* deleteButton_ = nullptr;
  MenuButton* more_ = nullptr;
  QPoint morePressedAt_;  // where the pointer went down on More: the More menu opens there
  QPushButton* transferButton_ = nullptr;
  std::vector<engine::Subscription> watches_;
};

}  // namespace desktop
