// The terminal model feeding the emulator: 16 MiB of coloured listing-like output as 4 KiB "data" events
// through TerminalModel (base64 and UTF-8 decoding, the output gate, the fed slices, the emulator with its
// scrollback), without painting; and the same bytes written into libvterm's screen layer alone, at the same
// size.
// Then a flood in a terminal tab shown offscreen, as a user makes it: `yes | head -c 50000000 | cat` typed into
// the stand-in peer's shell, the output coming back through the session's events, fed in slices and painted;
// a 10 ms timer on the UI thread gives the longest gap between two of its ticks during the flood (target: under
// 100 ms), the flood's time is set against libvterm alone fed the same bytes ("y\r\n" as the pty gives them)
// at the tab's size (target: within 2), and the resident size is read before and after (target: growth under
// 60 MB).
// And the 50 MB flood at 165 x 45 through TerminalModel as the peer sends it (64 KiB "data" events, one a loop
// turn, none while the model holds the peer back), set against libvterm's state layer alone (the parser and
// its state, without a screen) fed the same bytes (target: within 5), with the longest gap between two ticks
// of a 10 ms timer meanwhile (target: under 100 ms).
#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>
#include <vterm.h>

#include "desktop/pages/terminal_page.h"
#include "desktop/pages/terminal_tab_page.h"
#include "libkestrio/peer_terminals.h"
#include "libkestrio/simulated_peer.h"
#include "models/terminal_model.h"
#include "qt_bench.h"

namespace {

constexpr size_t kTotal = 16u << 20;
constexpr size_t kChunk = 4096;
constexpr size_t kFloodBytes = 50000000;  // what head passes on: "y\n" 25 000 000 times
constexpr const char* kFloodEnd = "END-OF-42";

const std::string& listing() {
  static const std::string text = [] {
    std::string out;
    out.reserve(kTotal + 256);
    for (int i = 0; out.size() < kTotal; ++i) {
      const std::string n = std::to_string(i);
      out += "\x1b[01;34msrc_" + n + "\x1b[0m  \x1b[01;32mbuild_" + n + ".sh\x1b[0m  notes_" + n +
             ".txt  \x1b[00;31marchive_" + n + ".tar.gz\x1b[0m\r\n";
    }
    out.resize(kTotal);
    return out;
  }();
  return text;
}

const std::vector<nlohmann::json>& events() {
  static const std::vector<nlohmann::json> made = [] {
    std::vector<nlohmann::json> out;
    const std::string& text = listing();
    for (size_t at = 0; at < text.size(); at += kChunk) {
      const QByteArray chunk = QByteArray::fromStdString(text.substr(at, kChunk)).toBase64();
      out.push_back({{"type", "data"}, {"terminal_id", 1}, {"data", chunk.toStdString()}});
    }
    return out;
  }();
  return made;
}

void feedLibvterm(const std::string& text, int rows, int columns) {
  VTerm* vt = vterm_new(rows, columns);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  for (size_t at = 0; at < text.size(); at += kChunk) {
    vterm_input_write(vt, text.data() + at, std::min(kChunk, text.size() - at));
  }
  vterm_free(vt);
}

void BM_TerminalModel(benchmark::State& state) {
  engine::Engine& window = benchWindow("main");
  std::shared_ptr<models::FFI> session = models::FFI::create(window);
  const std::vector<nlohmann::json>& all = events();
  for (auto _ : state) {
    auto model = std::make_shared<models::TerminalModel>(session, 1);
    model->terminal.resize(80, 24, 8, 16);
    model->terminal.endFrame();
    if (!model->viewReady()) state.SkipWithError("the view did not get ready");
    for (const nlohmann::json& event : all) model->handleTerminalResponse(event);
    while (model->unfedBytes() > 0) QCoreApplication::processEvents();
    benchmark::DoNotOptimize(model->terminal.cursor());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}
BENCHMARK(BM_TerminalModel)->Unit(benchmark::kMillisecond);

void BM_Libvterm(benchmark::State& state) {
  const std::string& text = listing();
  for (auto _ : state) feedLibvterm(text, 24, 80);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}
BENCHMARK(BM_Libvterm)->Unit(benchmark::kMillisecond);

// Resident size in MB, from /proc.
double residentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > std::chrono::milliseconds(limit).count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// The tab's size, for libvterm alone; set by the flood.
int floodRows = 24;
int floodColumns = 80;

void BM_FloodInATab(benchmark::State& state) {
  engine::Engine& window = benchWindow("main");
  setenv("SHELL", "/bin/sh", 1);
  kestrio::standin::control::simulatePeer({.framesPerSecond = 1, .width = 16, .height = 16});
  kestrio::standin::control::script("main_get_local_option", kestrio::standin::Answer{""});
  for (auto _ : state) {
    state.PauseTiming();
    auto* tabs = new desktop::TerminalTabPage(window, {{"id", "123456789"}, {"windowId", 0}});
    tabs->resize(900, 500);
    tabs->show();
    desktop::TerminalPage* page = tabs->page(desktop::terminalTabKey("123456789", 1));
    if (!page || !pumpUntil([&] { return page->model().opened() && page->model().viewReady(); }, std::chrono::seconds(20))) {
      state.SkipWithError("the terminal did not open");
      delete tabs;
      break;
    }
    models::TerminalModel& model = page->model();
    floodRows = model.terminal.viewHeight();
    floodColumns = model.terminal.viewWidth();
    pumpUntil([] { return false; }, std::chrono::seconds(1));  // the shell's prompt
    const double before = residentMegabytes();
    for (char c : std::string("yes | head -c ") + std::to_string(kFloodBytes) + " | cat; echo END-OF-$((6*7))") {
      model.terminal.keyboardChar(static_cast<unsigned char>(c), VTERM_MOD_NONE);
    }
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    state.ResumeTiming();
    model.terminal.keyboardKey(VTERM_KEY_ENTER, VTERM_MOD_NONE);
    sinceTick.start();
    ticks.start(10);
    const bool ended = pumpUntil([&] { return model.terminal.screenText().find(kFloodEnd) != std::string::npos; },
                                 std::chrono::seconds(600));
    ticks.stop();
    state.PauseTiming();
    if (!ended) state.SkipWithError("the flood did not end within 10 minutes");
    state.counters["longest_gap_ms"] = static_cast<double>(longestGap);
    state.counters["resident_before_MB"] = before;
    state.counters["resident_after_MB"] = residentMegabytes();
    state.counters["resident_growth_MB"] = residentMegabytes() - before;
    delete tabs;
    pumpUntil([] { return kestrio::standin::control::peerTerminalCount() == 0; }, std::chrono::seconds(5));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FloodInATab)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

constexpr int kWideColumns = 165;
constexpr int kWideRows = 45;
constexpr size_t kPeerPiece = 64u << 10;

const std::string& floodText() {
  static const std::string text = [] {
    std::string out;
    out.reserve(kFloodBytes / 2 * 3);
    for (size_t i = 0; i < kFloodBytes / 2; ++i) out += "y\r\n";
    return out;
  }();
  return text;
}

void BM_FloodThroughTheModel(benchmark::State& state) {
  engine::Engine& window = benchWindow("main");
  std::shared_ptr<models::FFI> session = models::FFI::create(window);
  std::vector<nlohmann::json> pieces;
  const std::string& text = floodText();
  for (size_t at = 0; at < text.size(); at += kPeerPiece) {
    const QByteArray piece = QByteArray::fromStdString(text.substr(at, kPeerPiece)).toBase64();
    pieces.push_back({{"type", "data"}, {"terminal_id", 1}, {"data", piece.toStdString()}});
  }
  qint64 longestGap = 0;
  for (auto _ : state) {
    auto model = std::make_shared<models::TerminalModel>(session, 1);
    model->terminal.resize(kWideColumns, kWideRows, 8, 16);
    model->terminal.endFrame();
    QElapsedTimer sinceTick;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    sinceTick.start();
    ticks.start(10);
    size_t next = 0;
    while (next < pieces.size() || model->unfedBytes() > 0) {
      if (next < pieces.size() && !model->outputPaused()) model->handleTerminalResponse(pieces[next++]);
      QCoreApplication::processEvents();
    }
    ticks.stop();
    benchmark::DoNotOptimize(model->terminal.cursor());
  }
  state.counters["longest_gap_ms"] = static_cast<double>(longestGap);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FloodThroughTheModel)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_FloodLibvtermState(benchmark::State& state) {
  const std::string& text = floodText();
  for (auto _ : state) {
    VTerm* vt = vterm_new(kWideRows, kWideColumns);
    vterm_set_utf8(vt, 1);
    vterm_state_reset(vterm_obtain_state(vt), 1);
    for (size_t at = 0; at < text.size(); at += kPeerPiece) {
      vterm_input_write(vt, text.data() + at, std::min(kPeerPiece, text.size() - at));
    }
    vterm_free(vt);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FloodLibvtermState)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_FloodLibvterm(benchmark::State& state) {
  std::string text;
  text.reserve(kFloodBytes / 2 * 3);
  for (size_t i = 0; i < kFloodBytes / 2; ++i) text += "y\r\n";
  for (auto _ : state) feedLibvterm(text, floodRows, floodColumns);
}
BENCHMARK(BM_FloodLibvterm)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return runQtBenchmarks(argc, argv,
                         {{"terminal model over libvterm alone (target: within 2)", "BM_TerminalModel", "BM_Libvterm"},
                          {"50 MB flood in a tab over libvterm alone (target: within 2)",
                           "BM_FloodInATab/iterations:1/real_time", "BM_FloodLibvterm/iterations:1/real_time"},
                          {"50 MB flood at 165x45 through the model over libvterm's state layer (target: within 5)",
                           "BM_FloodThroughTheModel/iterations:1/real_time",
                           "BM_FloodLibvtermState/iterations:1/real_time"}});
}
