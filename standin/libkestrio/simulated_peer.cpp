#include "libkestrio/simulated_peer.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "libkestrio/core_state.h"
#include "libkestrio/core_worker.h"
#include "libkestrio/session_registry.h"
#include "libkestrio/native_replies.h"
#include "libkestrio/peer_display_modes.h"
#include "libkestrio/peer_text.h"

extern "C" {
// What a texture pointer registered by the UI points to (the RGBA texture renderer's frame buffer).
struct NorvaneRgbaTextureBuffer {
  void* owner;
  void (*write)(void* owner, const uint8_t* rgba, int width, int height, int stride);
};
}

namespace kestrio::standin {

namespace {

using Clock = std::chrono::steady_clock;

struct SimulatedSession {
  int64_t port = 0;
  PeerSettings screen;  // the peer's settings when the session opened: its displays, their size and frame rate
  Clock::time_point nextTick;
  std::set<int> shown;
  std::set<int> refreshes;  // displays asked for at once, or as soon as their held frame is released
  int markerX = -1;  // the last pointer position the UI sent, in display 0's coordinates
  int markerY = -1;
  uint64_t frame = 0;  // pictures due so far, skipped ones too: a picture shows its number in binary
  std::string typed;   // the last characters of the key events, shown beside the pointer's marker
};

nlohmann::json eventMessage(const nlohmann::json& event) {
  return successMessage(nlohmann::json::array({0, event.dump()}));
}

std::string text(const RecordedCall& call, size_t index) {
  const nlohmann::json& value = call.args.at(index).value;
  return value.is_string() ? value.get<std::string>() : std::string();
}

class SimulatedPeer {
 public:
  static SimulatedPeer& instance() {
    static SimulatedPeer* peer = new SimulatedPeer;  // its thread runs for the life of the process
    return *peer;
  }

  void switchOn(PeerSettings settings) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
    settings_->framesPerSecond = std::clamp(settings_->framesPerSecond, 1, 240);
    counts_ = {};
    ahead_.clear();
    wake_.notify_all();
  }

  void switchOff() {
    std::lock_guard lock(mutex_);
    settings_.reset();
    sessions_.clear();
    textures_.clear();
    ahead_.clear();
    unmapped_.clear();
    counts_ = {};
  }

  void frameReleased() {
    std::lock_guard lock(mutex_);
    wake_.notify_all();
  }

  std::optional<PeerSettings> settings() {
    std::lock_guard lock(mutex_);
    return settings_;
  }

  bool textureRender() {
    std::lock_guard lock(mutex_);
    return settings_ && settings_->textureRender;
  }

  PeerFrameCounts counts() {
    std::lock_guard lock(mutex_);
    return counts_;
  }

  std::string typedText(const std::string& sessionId) {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(sessionId);
    return it == sessions_.end() ? std::string() : it->second.typed;
  }

  std::optional<std::pair<int, int>> pointer(const std::string& sessionId) {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(sessionId);
    if (it == sessions_.end() || it->second.markerX < 0) return std::nullopt;
    return std::pair{it->second.markerX, it->second.markerY};
  }

  void observe(Op operation, const RecordedCall& call) {
    std::unique_lock lock(mutex_);
    if (!settings_ || call.args.empty()) return;
    const std::string sessionId = text(call, operation == Op::session_switch_display ? 1 : 0);
    switch (operation) {
      case Op::session_start:
      case Op::session_start_with_displays: open(sessionId, call); break;
      case Op::session_send_mouse: mouse(sessionId, text(call, 1)); break;
      case Op::session_handle_ui_key_event: key(sessionId, call); break;
      case Op::session_switch_display: switchDisplay(sessionId, call); break;
      case Op::session_refresh: {
        auto it = sessions_.find(sessionId);
        const int display = call.args.at(1).value.get<int>();
        if (it == sessions_.end() || display >= it->second.screen.displays) break;
        it->second.refreshes.insert(display);
        wake_.notify_all();
        break;
      }
      case Op::session_close: close(sessionId); break;
      case Op::session_register_pixelbuffer_texture: {
        // Pointer 0 withdraws the texture; no write runs once it is withdrawn.
        lock.unlock();
        std::lock_guard writing(textureMutex_);
        lock.lock();
        const int display = call.args.at(1).value.get<int>();
        const int64_t pointer = call.args.at(2).value.get<int64_t>();
        if (pointer == 0) {
          textures_[sessionId].erase(display);
        } else {
          textures_[sessionId][display] = pointer;
        }
        break;
      }
      default: break;
    }
  }

 private:
  SimulatedPeer() : settings_(onByDefault()) {
    std::thread([this] { run(); }).detach();
  }

  static std::optional<PeerSettings> onByDefault() {
    if (std::getenv("NORVANE_STANDIN_NO_PEER")) return std::nullopt;
    PeerSettings settings;
    screenFromEnvironment(settings);
    return settings;
  }

  // NORVANE_STANDIN_PEER_SCREEN=<width>x<height>[@<frames per second>] (e.g. 3840x2160@60) sizes the displays;
  // a value that does not read so is ignored.
  static void screenFromEnvironment(PeerSettings& settings) {
    const char* value = std::getenv("NORVANE_STANDIN_PEER_SCREEN");
    if (!value) return;
    int width = 0, height = 0, rate = settings.framesPerSecond;
    char at = 0;
    const int read = std::sscanf(value, "%dx%d%c%d", &width, &height, &at, &rate);
    if (read < 2 || width <= 0 || height <= 0 || width > 16384 || height > 16384) return;
    if (read >= 3 && (at != '@' || read != 4 || rate <= 0)) return;
    settings.width = width;
    settings.height = height;
    settings.framesPerSecond = std::clamp(rate, 1, 240);
  }

  void open(const std::string& sessionId, const RecordedCall& call) {
    if (!call.port) return;
    const std::optional<SessionInfo> info = sessionInfo(sessionId);
    if (info && !showsPictures(info->kind)) {
      for (const nlohmann::json& event : greeting(false)) postLater(*call.port, eventMessage(event));
      return;
    }
    SimulatedSession session;
    session.port = *call.port;
    session.screen = *settings_;
    session.nextTick = Clock::now();
    if (call.args.size() > 2 && call.args[2].value.is_array()) {
      for (const auto& d : call.args[2].value) {
        if (d.get<int>() >= 0 && d.get<int>() < settings_->displays) session.shown.insert(d.get<int>());
      }
    } else {
      session.shown.insert(0);
    }
    sessions_[sessionId] = session;
    for (const nlohmann::json& event : greeting()) postLater(session.port, eventMessage(event));
    wake_.notify_all();
  }

  // A session without pictures (files, terminals, tunnels) hears only who the peer is and that it is ready.
  std::vector<nlohmann::json> greeting(bool pictures = true) const {
    nlohmann::json displays = nlohmann::json::array();
    for (int i = 0; i < settings_->displays; ++i) {
      displays.push_back({{"x", i * settings_->width}, {"y", 0}, {"width", settings_->width},
                          {"height", settings_->height}, {"cursor_embedded", 0}});
    }
    const int side = 32;
    nlohmann::json colors = nlohmann::json::array();
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const bool arrow = x <= y && x + y < side + side / 2;
        for (int c = 0; c < 3; ++c) colors.push_back(arrow ? 255 : 0);
        colors.push_back(arrow ? 255 : 0);
      }
    }
    std::vector<nlohmann::json> events = {
        {{"name", "peer_info"}, {"version", settings_->version}, {"username", settings_->username},
         {"hostname", settings_->hostname},
         {"platform", settings_->platform}, {"sas_enabled", "false"}, {"current_display", "0"},
         {"displays", displays.dump()}, {"features", R"({"privacy_mode":false})"}, {"resolutions", "[]"},
         {"platform_additions", "{}"}},
        {{"name", "connection_ready"}, {"secure", "true"}, {"direct", "true"}, {"stream_type", "TCP"}},
    };
    describeDisplayModes(events[0]);
    if (!pictures) return events;
    std::vector<nlohmann::json> view = {
        {{"name", "permission"}, {"keyboard", "true"}},
        {{"name", "fingerprint"}, {"fingerprint", "5a:1e:9c:07:3b:d2:84:60"}},
        {{"name", "msgbox"}, {"type", "success"}, {"title", "Successful"}, {"text", "Connected, waiting for image..."},
         {"link", ""}},
        {{"name", "cursor_data"}, {"id", "1"}, {"hotx", 0}, {"hoty", 0}, {"width", side}, {"height", side},
         {"colors", colors}},
        {{"name", "cursor_id"}, {"id", "1"}},
    };
    events.insert(events.end(), view.begin(), view.end());
    return events;
  }

  void mouse(const std::string& sessionId, const std::string& message) {
    auto it = sessions_.find(sessionId);
    if (it == sessions_.end()) return;
    const nlohmann::json mouse = nlohmann::json::parse(message, nullptr, false);
    if (!mouse.is_object() || !mouse.contains("x") || !mouse.contains("y")) return;
    // Only a move carries a position: a down, an up or a wheel turn sends placeholders.
    if (auto type = mouse.find("type"); type != mouse.end() && *type != "") return;
    try {
      it->second.markerX = std::stoi(mouse["x"].get<std::string>());
      it->second.markerY = std::stoi(mouse["y"].get<std::string>());
    } catch (const std::exception&) {
      // not a position
    }
  }

  // A key down or repeat adds the character it produces.
  void key(const std::string& sessionId, const RecordedCall& call) {
    auto it = sessions_.find(sessionId);
    if (it == sessions_.end() || call.args.size() < 5 || call.args[4].value != true) return;
    appendTypedText(it->second.typed, text(call, 1));
  }

  // The typed text right of the pointer's marker on its display (left of it where the right side has no room
  // for it), else under the frame number; never over it.
  void drawTyped(FrameBytes& pixels, const SimulatedSession& session, int display) const {
    constexpr int kBelowFrameNumber = 48;
    constexpr int kBesideMarker = 12;
    const int width = session.screen.width, height = session.screen.height;
    const int markerX = session.markerX - display * width;
    const bool marked = session.markerX >= 0 && markerX >= 0 && markerX < width;
    const int band = typedTextBandWidth();
    int left = 16;
    if (marked) {
      left = markerX + kBesideMarker + band <= width ? markerX + kBesideMarker
                                                                : std::max(0, markerX - kBesideMarker - band);
    }
    const int top = marked ? std::clamp(session.markerY - kTypedTextBandHeight / 2, kBelowFrameNumber,
                                        std::max(kBelowFrameNumber, height - kTypedTextBandHeight))
                           : kBelowFrameNumber;
    drawTypedText(pixels, width, height, left, top, session.typed);
  }

  void switchDisplay(const std::string& sessionId, const RecordedCall& call) {
    auto it = sessions_.find(sessionId);
    if (it == sessions_.end() || !call.args.at(2).value.is_array()) return;
    it->second.shown.clear();
    dropAhead(sessionId);
    for (const auto& d : call.args[2].value) {
      const int display = d.get<int>();
      const PeerSettings& screen = it->second.screen;
      if (display < 0 || display >= screen.displays) continue;
      it->second.shown.insert(display);
      postLater(it->second.port,
                eventMessage({{"name", "switch_display"}, {"display", std::to_string(display)},
                              {"x", std::to_string(display * screen.width)}, {"y", "0"},
                              {"width", std::to_string(screen.width)},
                              {"height", std::to_string(screen.height)}, {"cursor_embedded", "0"},
                              {"resolutions", "[]"}}));
    }
  }

  void close(const std::string& sessionId) {
    auto it = sessions_.find(sessionId);
    if (it == sessions_.end()) return;
    postLater(it->second.port, eventMessage("close"));
    forget(sessionId);
  }

  // Called with the lock held: the session's state and its frames still held go with it.
  void forget(const std::string& sessionId) {
    sessions_.erase(sessionId);
    unmapped_.erase(sessionId);
    textures_.erase(sessionId);
    dropAhead(sessionId);
    CoreState::instance().dropFrames(sessionId);
  }

  void dropAhead(const std::string& sessionId) {
    std::erase_if(ahead_, [&](const auto& entry) { return entry.first.first == sessionId; });
  }

  // A window that no longer takes its stream's items ends the session.
  void postLater(int64_t port, nlohmann::json message) {
    runOnCoreThread([this, port, message = std::move(message)] {
      if (CoreState::instance().post(port, message)) return;
      std::lock_guard lock(mutex_);
      std::vector<std::string> ended;
      for (const auto& [sessionId, session] : sessions_) {
        if (session.port == port) ended.push_back(sessionId);
      }
      for (const std::string& sessionId : ended) forget(sessionId);
    });
  }

  struct Job {
    std::string sessionId;
    int display;
    SimulatedSession session;  // a copy: what the picture shows
    bool texture = false;      // into the display's registered texture
    bool fresh = false;        // drawn now (a refresh shows the pointer's marker at once)
  };

  // The next tick's picture of a shown display, drawn while the last one may still be held (the core produces
  // the next frame into other memory): the tick only hands it over.
  struct Ahead {
    uint64_t frame = 0;
    FrameBytes pixels;
  };

  // Called with the lock held: the displays to draw now (on a tick, of the sessions whose own tick is due within
  // half their period; and those asked for), counting the ticks of held frames as skipped. A refresh of a held
  // frame waits for its release.
  std::vector<Job> takeJobs(bool loopTick, Clock::time_point now) {
    std::vector<Job> jobs;
    CoreState& core = CoreState::instance();
    for (auto& [sessionId, session] : sessions_) {
      const bool tick = loopTick && now + period(session) / 2 >= session.nextTick;
      if (tick) session.nextTick = now + period(session);
      std::set<int> refreshed;
      std::erase_if(session.refreshes, [&](int display) {
        if (core.frameSize(sessionId, display) > 0) return false;
        refreshed.insert(display);
        return true;
      });
      std::set<int> due = refreshed;
      if (tick) due.insert(session.shown.begin(), session.shown.end());
      for (int display : due) {
        ++counts_.generated;
        if (core.frameSize(sessionId, display) > 0) {
          ++counts_.skipped;
        } else {
          const bool texture = session.screen.textureRender && textures_.count(sessionId) &&
                               textures_[sessionId].count(display);
          jobs.push_back({sessionId, display, session, texture, refreshed.count(display) > 0});
        }
        ++session.frame;
      }
    }
    return jobs;
  }

  // Only this thread sets frames, and only into a free slot: the UI releases a held one, nothing replaces it.
  void deliver(const Job& job) {
    FrameBytes pixels = picture(job);
    if (pixels.empty()) return;
    if (job.texture) {
      deliverTexture(job, std::move(pixels));
      return;
    }
    std::lock_guard lock(mutex_);
    if (!settings_ || !sessions_.count(job.sessionId)) return;
    CoreState::instance().setFrame(job.sessionId, job.display, std::move(pixels));
    ++counts_.delivered;
    postLater(job.session.port, successMessage(nlohmann::json::array({1, job.display})));
  }

  // The job's picture: the one drawn ahead for its number, else one drawn now over a buffer that is free; empty
  // when no memory can be mapped for it (the frame is dropped, and the first drop of a session is logged).
  FrameBytes picture(const Job& job) {
    try {
      return pictureOrThrow(job);
    } catch (const std::bad_alloc&) {
      std::lock_guard lock(mutex_);
      if (settings_ && sessions_.count(job.sessionId) && unmapped_.insert(job.sessionId).second) {
        std::cerr << "stand-in core: a " << job.session.screen.width << " x " << job.session.screen.height
                  << " frame of session "
                  << job.sessionId << " could not be mapped; frames that cannot be are dropped\n";
      }
      return {};
    }
  }

  FrameBytes pictureOrThrow(const Job& job) {
    FrameBytes pixels;
    {
      std::lock_guard lock(mutex_);
      auto it = ahead_.find({job.sessionId, job.display});
      if (it != ahead_.end()) {
        const bool current = !job.fresh && it->second.frame == job.session.frame;
        pixels = std::move(it->second.pixels);
        ahead_.erase(it);
        if (current) return pixels;
      }
    }
    if (pixels.empty()) pixels = CoreState::instance().takeReleasedBuffer(job.sessionId, job.display);
    return draw(job.session, job.display, std::move(pixels));
  }

  // After a tick: the next tick's picture of every shown display whose frames are not textures.
  void drawAhead() {
    std::vector<Job> jobs;
    {
      std::lock_guard lock(mutex_);
      if (!settings_) return;
      for (const auto& [sessionId, session] : sessions_) {
        if (session.screen.textureRender) continue;
        for (int display : session.shown) {
          auto it = ahead_.find({sessionId, display});
          if (it == ahead_.end() || it->second.frame != session.frame) {
            jobs.push_back({sessionId, display, session, false, true});
          }
        }
      }
    }
    for (const Job& job : jobs) {
      FrameBytes pixels = picture(job);
      std::lock_guard lock(mutex_);
      if (!pixels.empty() && settings_ && sessions_.count(job.sessionId)) {
        ahead_[{job.sessionId, job.display}] = {job.session.frame, std::move(pixels)};
      }
    }
  }

  // Writes the picture (as RGBA) into the display's registered buffer and posts a texture notice.
  void deliverTexture(const Job& job, FrameBytes bgra) {
    for (size_t i = 0; i + 3 < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
    std::lock_guard writing(textureMutex_);
    {
      std::lock_guard lock(mutex_);
      if (!settings_ || !sessions_.count(job.sessionId)) return;
      auto& registered = textures_[job.sessionId];
      auto texture = registered.find(job.display);
      if (texture == registered.end()) return;
      auto* buffer = reinterpret_cast<NorvaneRgbaTextureBuffer*>(static_cast<intptr_t>(texture->second));
      const PeerSettings& screen = job.session.screen;
      buffer->write(buffer->owner, bgra.data(), screen.width, screen.height, screen.width * 4);
      ++counts_.delivered;
    }
    postLater(job.session.port, successMessage(nlohmann::json::array({2, job.display, false})));
  }

  // Blue rises along a row from shift, green down the rows, red is constant: BGRA words built a row at a time,
  // so that a 3840 x 2160 picture takes a few milliseconds of this thread.
  static void drawGradient(uint8_t* pixels, int width, int height, uint8_t shift, uint8_t red) {
    std::vector<uint32_t> base(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) {
      base[x] = static_cast<uint8_t>(x + shift) | uint32_t{red} << 16 | 0xff000000u;
    }
    std::vector<uint32_t> row(base.size());
    for (int y = 0; y < height; ++y) {
      const uint32_t green = static_cast<uint32_t>(y * 255 / height) << 8;
      for (size_t x = 0; x < row.size(); ++x) row[x] = base[x] | green;
      std::memcpy(pixels + static_cast<size_t>(y) * width * 4, row.data(), row.size() * 4);
    }
  }

  // A gradient that moves with the frame number, the frame number in binary (24 squares of 16 pixels, 18 apart
  // from (16, 16), the highest bit first) and the pointer's marker.
  // Drawn over the given buffer whole: a picture of its size allocates nothing.
  FrameBytes draw(const SimulatedSession& session, int display, FrameBytes pixels) const {
    const int width = session.screen.width;
    const int height = session.screen.height;
    pixels.resize(static_cast<size_t>(width) * height * 4);
    drawGradient(pixels.data(), width, height, static_cast<uint8_t>(session.frame * 4),
                 static_cast<uint8_t>(80 + display * 60));
    auto fill = [&](int left, int top, int side, uint8_t b, uint8_t g, uint8_t r) {
      for (int y = std::max(0, top); y < std::min(height, top + side); ++y) {
        for (int x = std::max(0, left); x < std::min(width, left + side); ++x) {
          uint8_t* p = pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
          p[0] = b;
          p[1] = g;
          p[2] = r;
        }
      }
    };
    for (int bit = 0; bit < 24; ++bit) {
      const uint8_t v = (session.frame >> (23 - bit)) & 1 ? 255 : 0;
      fill(16 + bit * 18, 16, 16, v, v, v);
    }
    const int markerX = session.markerX - display * width;
    if (session.markerX >= 0 && markerX >= 0 && markerX < width) fill(markerX - 6, session.markerY - 6, 12, 0, 0, 255);
    drawTyped(pixels, session, display);
    return pixels;
  }

  // Ticks at the rate of the session of the highest frame rate.
  void run() {
    // Named, so that measurements of the program can leave the peer's drawing out.
    pthread_setname_np(pthread_self(), kSimulatedPeerThreadName);
    auto next = Clock::now();
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [this] { return settings_ && !sessions_.empty(); });
      const Clock::duration period = shortestPeriod();
      next = std::max(next + period, Clock::now() - period);
      const bool refresh = wake_.wait_until(lock, next, [this] { return refreshRequested(); });
      if (!settings_ || sessions_.empty()) continue;
      if (refresh) next -= period;  // the tick stays on its schedule
      std::vector<Job> jobs = takeJobs(!refresh, Clock::now());
      lock.unlock();
      for (const Job& job : jobs) deliver(job);
      drawAhead();
      lock.lock();
    }
  }

  static Clock::duration period(const SimulatedSession& session) {
    return std::chrono::microseconds(1'000'000 / std::clamp(session.screen.framesPerSecond, 1, 240));
  }

  // Called with the lock held, with a session open.
  Clock::duration shortestPeriod() const {
    Clock::duration shortest = Clock::duration::max();
    for (const auto& [sessionId, session] : sessions_) shortest = std::min(shortest, period(session));
    return shortest;
  }

  // A refresh whose display has no held frame.
  bool refreshRequested() const {
    CoreState& core = CoreState::instance();
    return std::any_of(sessions_.begin(), sessions_.end(), [&](const auto& entry) {
      const auto& [sessionId, session] = entry;
      return std::any_of(session.refreshes.begin(), session.refreshes.end(),
                         [&](int display) { return core.frameSize(sessionId, display) == 0; });
    });
  }

  std::mutex mutex_;
  std::mutex textureMutex_;  // held while a texture is written and while one is registered, before mutex_
  std::condition_variable wake_;
  std::optional<PeerSettings> settings_;
  std::map<std::string, SimulatedSession> sessions_;
  std::map<std::string, std::map<int, int64_t>> textures_;  // session -> display -> registered buffer
  std::map<std::pair<std::string, int>, Ahead> ahead_;
  std::set<std::string> unmapped_;  // sessions whose dropped frame is logged
  PeerFrameCounts counts_;
};

}  // namespace

void observeSimulatedPeer(Op operation, const RecordedCall& call) { SimulatedPeer::instance().observe(operation, call); }

std::optional<PeerSettings> simulatedPeerSettings() { return SimulatedPeer::instance().settings(); }

bool simulatedTextureRender() { return SimulatedPeer::instance().textureRender(); }

int32_t nextTextureKey() {
  static std::atomic<int32_t> key{0};
  return key++;
}

void stopSimulatedPeer() { SimulatedPeer::instance().switchOff(); }

void simulatedFrameReleased() { SimulatedPeer::instance().frameReleased(); }

namespace control {

void simulatePeer(PeerSettings settings) { SimulatedPeer::instance().switchOn(settings); }

PeerFrameCounts simulatedFrameCounts() { return SimulatedPeer::instance().counts(); }

std::string simulatedTypedText(const std::string& sessionId) { return SimulatedPeer::instance().typedText(sessionId); }

std::optional<std::pair<int, int>> simulatedPointer(const std::string& sessionId) {
  return SimulatedPeer::instance().pointer(sessionId);
}

}  // namespace control
}  // namespace kestrio::standin
