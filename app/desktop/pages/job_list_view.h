#pragma once
// The job list of a file manager page: "No transfers in progress" without jobs, else one card per job of
// the session's job table, drawn by a delegate over an item model, with Resume (paused jobs) and Delete.
#include <QListView>
#include <QStackedWidget>

#include "engine/observable_model.h"
#include "engine/reactive.h"
#include "models/job_progress.h"

namespace engine {
class Engine;
}
namespace models {
class JobController;
}

namespace desktop {

class JobListView : public QStackedWidget {
 public:
  JobListView(engine::Engine& window, models::JobController& jobs, QWidget* parent = nullptr);
  QListView* list() const { return list_; }
  QWidget* emptyCard() const { return empty_; }
  // The button areas of a card, in the list's viewport.
  QRect resumeRect(int row) const;
  QRect deleteRect(int row) const;
  // The name and status lines of a card, in the list's viewport.
  QRect nameRect(int row) const;
  QRect statusRect(int row) const;
  // A failed job's reason under its status; none for other jobs.
  QRect reasonRect(int row) const;
  // The progress bar of a card; none unless the job is a running transfer.
  QRect barRect(int row) const;
  // The job list tells its listeners anew, so every card is built again (the application came back).
  void refresh();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showCurrent();
  // The newest card shows, once per turn of the loop however many cards came in it.
  void scrollToNewest();
  // A card's whole name, status line or button label under the point; empty elsewhere.
  QString toolTipAt(QPoint at) const;

  engine::Engine& window_;
  models::JobController& jobs_;
  engine::ObservableModel<engine::ObservableList<models::JobProgress>>* model_ = nullptr;
  QListView* list_ = nullptr;
  QWidget* empty_ = nullptr;
  bool scrollAsked_ = false;
};

}  // namespace desktop
