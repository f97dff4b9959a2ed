// One message added to a chat page showing 2,000 messages, until the list has laid it out and drawn, beside
// QStandardItemModel::appendRow on a QListView of the same size. Prints the ratio.
#include <QListView>
#include <QStandardItemModel>

#include "common/widgets/chat_page.h"
#include "models/chat_model.h"
#include "qt_bench.h"

namespace {

constexpr int kMessages = 2000;

QString messageText(int i) { return QString("message %1: a line of chat of an ordinary length").arg(i); }

// Lays out and draws what changed, as the event loop does after a change.
void settle(QWidget& view) {
  QCoreApplication::processEvents();
  view.repaint();
}

void BM_StandardItemAppendRow(benchmark::State& state) {
  QStandardItemModel model;
  for (int i = 0; i < kMessages; ++i) model.appendRow(new QStandardItem(messageText(i)));
  QListView view;
  view.setModel(&model);
  view.resize(400, 500);
  view.show();
  settle(view);
  int next = kMessages;
  for (auto _ : state) {
    model.appendRow(new QStandardItem(messageText(next++)));
    view.scrollToBottom();
    settle(view);
  }
}
BENCHMARK(BM_StandardItemAppendRow)->Unit(benchmark::kMicrosecond);

void BM_ChatPageNewMessage(benchmark::State& state) {
  engine::Engine& w = benchWindow("main");
  models::ChatModel& chat = *models::globalFFI(w).chatModel;
  // A conversation of its own for each run.
  static int run = 0;
  chat.currentKey = models::MessageKey{std::to_string(100000000 + run++), models::ChatModel::clientModeID};
  for (int i = 0; i < kMessages; ++i) {
    chat.insertMessage(chat.currentKey, models::ChatEntry{.text = messageText(i).toStdString(), .author = {chat.currentKey.peerId, "peer"}});
  }
  widgets::ChatPage page(w, &chat);
  page.resize(400, 540);
  page.show();
  chat.notifyListeners();
  settle(page);
  int next = kMessages;
  for (auto _ : state) {
    chat.insertMessage(chat.currentKey, models::ChatEntry{.text = messageText(next++).toStdString(), .author = chat.me});
    chat.notifyListeners();
    settle(page);
  }
  if (page.messageTexts().size() != chat.conversation(chat.currentKey)->chatMessages.size()) {
    state.SkipWithError("the page missed messages");
  }
}
BENCHMARK(BM_ChatPageNewMessage)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return runQtBenchmarks(argc, argv, {{"chat page new message / QStandardItemModel appendRow", "BM_ChatPageNewMessage",
                                       "BM_StandardItemAppendRow"}});
}
