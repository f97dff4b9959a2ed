// The terminal model feeding the emulator: 16 MiB of coloured listing-like output as 4 KiB "data" events
// through TerminalModel (base64 and UTF-8 decoding, the output gate, the emulator with its scrollback),
// without painting; and the same bytes written into libvterm's screen layer alone, at the same size.
#include <QByteArray>
#include <string>
#include <vector>

#include <vterm.h>

#include "models/terminal_model.h"
#include "qt_bench.h"

namespace {

constexpr size_t kTotal = 16u << 20;
constexpr size_t kChunk = 4096;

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
    benchmark::DoNotOptimize(model->terminal.cursor());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}
BENCHMARK(BM_TerminalModel)->Unit(benchmark::kMillisecond);

void BM_Libvterm(benchmark::State& state) {
  const std::string& text = listing();
  for (auto _ : state) {
    VTerm* vt = vterm_new(24, 80);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    for (size_t at = 0; at < text.size(); at += kChunk) {
      vterm_input_write(vt, text.data() + at, std::min(kChunk, text.size() - at));
    }
    vterm_free(vt);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}
BENCHMARK(BM_Libvterm)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return runQtBenchmarks(argc, argv, {{"terminal model over libvterm alone (target: within 2)", "BM_TerminalModel", "BM_Libvterm"}});
}
