// Cost of the engine's views: appending one item to an observable list shown by a list view, beside
// QStandardItemModel::appendRow on a list view of the same size; and rebuilding a dialog of 20 fields
// after one value changed, beside setting that value on a plain widget. Prints the ratios.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <array>

#include "engine/observable_model.h"
#include "engine/reactive_view.h"

namespace {

// Each pair of benchmarks does the same work on the engine and on plain Qt, so that the two times
// can be divided. The list benchmarks hand an append and a trim to appendRows, which owns the
// timing loop, and shownList first puts their model on a visible view. The dialog benchmarks step
// through the same fields and values by a turn counter. main looks the times up by benchmark name,
// so the names and argument suffixes it builds must match the registrations.
constexpr int kTrimEvery = 100;

// The caller owns the view. Both callers hold it in a unique_ptr declared after the model, so the
// view goes before the model it shows.
QListView* shownList(QAbstractItemModel* model) {
  auto view = new QListView;
  // The view may take one item's size for all rows, so laying out 10,000 rows does not measure
  // each of them.
  view->setUniformItemSizes(true);
  view->setModel(model);
  view->resize(300, 400);
  view->show();
  // Gets the showing and first layout done before any timing starts.
  QCoreApplication::processEvents();
  return view;
}

// Appends one row per iteration to a list of state.range(0) rows; with state.range(1) set, the view
// follows within the timing (its layout and painting, on the event loop). Every kTrimEvery rows the
// list is cut back to its size outside the timing.
template <typename Append, typename Trim>
void appendRows(benchmark::State& state, Append&& append, Trim&& trim) {
  // With 0, an append is charged only for what happens inside the call; work the view posts to the
  // event loop waits for the untimed processEvents after a trim.
  const bool viewFollows = state.range(1) != 0;
  int appended = 0;
  for (auto _ : state) {
    append();
    if (viewFollows) QCoreApplication::processEvents();
    // A list of 500 grows to 600 and is cut back to 500, so its size stays near the one in the
    // benchmark's name however many iterations run.
    if (++appended == kTrimEvery) {
      state.PauseTiming();
      trim();
      // Drains what the trim posted while the clock is stopped; otherwise the next append would
      // pay for it.
      QCoreApplication::processEvents();
      appended = 0;
      state.ResumeTiming();
    }
  }
}

void BM_ObservableListAppend(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  engine::ObservableList<QString> items;
  std::vector<QString> initial;
  for (size_t i = 0; i < size; ++i) initial.push_back(QString("item %1").arg(i));
  items.assign(std::move(initial));
  // Roles other than the display text get an invalid QVariant, which leaves the view to its
  // defaults.
  engine::ObservableModel model(items, 1, [](const QString& text, int, int role) {
    return role == Qt::DisplayRole ? QVariant(text) : QVariant();
  });
  std::unique_ptr<QListView> view(shownList(&model));
  const QString text("appended");
  // The rows go one at a time from the end, which costs the result nothing because appendRows
  // trims with the timing paused.
  appendRows(state, [&] { items.add(text); },
             [&] {
               while (items.rowCount() > size) items.removeAt(items.rowCount() - 1);
             });
}
// Gives four runs, named with the suffixes /500/0, /500/1, /10000/0 and /10000/1.
BENCHMARK(BM_ObservableListAppend)->ArgsProduct({{500, 10000}, {0, 1}});

void BM_StandardItemModelAppendRow(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  QStandardItemModel model;
  for (int i = 0; i < size; ++i) model.appendRow(new QStandardItem(QString("item %1").arg(i)));
  std::unique_ptr<QListView> view(shownList(&model));
  const QString text("appended");
  // The model takes ownership of each item, so its allocation counts as part of the append, and
  // removeRows deletes it.
  appendRows(state, [&] { model.appendRow(new QStandardItem(text)); },
             [&] { model.removeRows(size, model.rowCount() - size); });
}
BENCHMARK(BM_StandardItemModelAppendRow)->ArgsProduct({{500, 10000}, {0, 1}});

constexpr int kFields = 20;
const std::array<QString, 2> kValues{"first value", "second value"};

void BM_DialogRebuildAfterOneValueChanged(benchmark::State& state) {
  std::array<engine::Observable<QString>, kFields> values;
  engine::ReactiveView dialog([&](engine::ViewBuilder& ui) {
    for (int i = 0; i < kFields; ++i) {
      ui.row({}, [&] {
        ui.add<QLabel>()->setText(QString("Field %1").arg(i));
        engine::syncText(ui.add<QLineEdit>(), values[static_cast<size_t>(i)].get());
      });
    }
  });
  dialog.show();
  QCoreApplication::processEvents();
  int turn = 0;
  for (auto _ : state) {
    // Turn 23 sets field 3 to the second value (23 / 20 = 1). A field gets the other text on each
    // later pass, so a set is never a repeat of what it held.
    values[static_cast<size_t>(turn % kFields)].set(kValues[static_cast<size_t>(turn / kFields % 2)]);
    // Only this receiver and event type are delivered, which keeps painting out of the time.
    QCoreApplication::sendPostedEvents(&dialog, QEvent::MetaCall);  // the rebuild it scheduled
    ++turn;
  }
  // One build for the first showing and one per iteration: 1,000 turns must give 1,001. A missed
  // or a doubled rebuild would both falsify the ratio.
  if (dialog.buildCount() != turn + 1) state.SkipWithError("the dialog did not rebuild once per change");
}
BENCHMARK(BM_DialogRebuildAfterOneValueChanged);

void BM_PlainDialogSetOneValue(benchmark::State& state) {
  QWidget dialog;
  auto column = new QVBoxLayout(&dialog);
  std::array<QLineEdit*, kFields> fields;
  for (int i = 0; i < kFields; ++i) {
    auto row = new QHBoxLayout;
    row->addWidget(new QLabel(QString("Field %1").arg(i)));
    row->addWidget(fields[static_cast<size_t>(i)] = new QLineEdit);
    // Joining the dialog's layout makes the dialog the parent of the row's widgets, so it deletes
    // them and the pointers in fields stay valid as long as it lives.
    column->addLayout(row);
  }
  dialog.show();
  QCoreApplication::processEvents();
  int turn = 0;
  for (auto _ : state) {
    // The repaint this asks for is not run in the loop, just as the rebuild benchmark leaves
    // painting out.
    fields[static_cast<size_t>(turn % kFields)]->setText(kValues[static_cast<size_t>(turn / kFields % 2)]);
    ++turn;
  }
}
BENCHMARK(BM_PlainDialogSetOneValue);

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform when constructed. A platform set in
  // the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const std::string size : {"500", "10000"}) {
    for (const std::string follows : {"0", "1"}) {
      const std::string run = "/" + size + "/" + follows;
      reporter.print_ratio("append to an observable list of " + size + (follows == "1" ? ", view following" : "") +
                               " / QStandardItemModel::appendRow",
                           "BM_ObservableListAppend" + run, "BM_StandardItemModelAppendRow" + run);
    }
  }
  reporter.print_ratio("rebuild of a 20-field dialog after one value changed / setting that value on a plain widget",
                       "BM_DialogRebuildAfterOneValueChanged", "BM_PlainDialogSetOneValue");
  benchmark::Shutdown();
  return 0;
}
