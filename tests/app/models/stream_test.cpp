/*
 * Pushes notices into a session's stream and checks what becomes of them: events go to the
 * dispatcher, frame notices make the session pull pixels from the core, release them and show a
 * picture, and texture notices set up the display's texture. A frame is held at the core before
 * the notice that names its display. Some tests follow the first frame, which dismisses dialogs,
 * reads the view's settings and places the pointer. The DecodePixels tests call the pixel decoder
 * directly for its length checks, buffer reuse, alpha marking and freeing of memory.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/shared_state.h"
#include "models/canvas_model.h"
#include "models/cursor_model.h"
#include "models/ffi_model.h"
#include "models/image_model.h"
#include "models/peer_info.h"
#include "models/texture_model.h"
#include "utils/image.h"
#include "core_answers.h"
#include "session_fixture.h"

using namespace session_test;
using kestrio::standin::FrameNotice;
using kestrio::standin::SessionEvent;
using kestrio::standin::TextureNotice;

namespace {

class StreamTest : public SessionTest {
 protected:
  // Replaces the session's dispatcher with one that records the events' names.
  void recordEvents(models::FFI& ffi) {
    ffi.dispatcher = [this](nlohmann::json event) -> QCoro::Task<> {
      events.push_back(event.value("name", ""));
      co_return;
    };
  }
  std::vector<std::string> events;
};

TEST_F(StreamTest, AfterCloseNoItemIsHandled) {
  auto ffi = startedSession();
  recordEvents(*ffi);
  UiLog log;
  // The bare text close is the stream's end mark, unlike the other events, which are JSON maps.
  push(*ffi, SessionEvent{"close"});
  ASSERT_TRUE(test_support::pumpUntil([&] { return ffi->closed; }));
  EXPECT_TRUE(log.contains("Exit session event loop"));
  // The late frame and the late event are both well formed, so their silence comes from the closed
  // session and not from a bad item.
  holdFrame(*ffi, 0, 2, 2);
  push(*ffi, FrameNotice{0});
  push(*ffi, SessionEvent{R"({"name":"late"})"});
  test_support::pumpFor(50ms);
  EXPECT_TRUE(argsOf("session_get_rgba_size").empty()) << "the frame is not pulled";
  EXPECT_TRUE(events.empty());
}

TEST_F(StreamTest, EventsThatAreNoMapAreLoggedAndSkipped) {
  auto ffi = startedSession();
  recordEvents(*ffi);
  UiLog log;
  // The good event goes last: once it arrives, the three before it have been passed over.
  for (const char* text : {"[1,2]", "{broken", "null", R"({"name":"next"})"}) push(*ffi, SessionEvent{text});
  ASSERT_TRUE(test_support::pumpUntil([&] { return !events.empty(); }));
  EXPECT_EQ(events, std::vector<std::string>{"next"});
  // Two, not three: null is skipped without a line in the log, while the list and the broken text
  // are each logged with their content.
  EXPECT_EQ(log.count("json.decode fail1(): "), 2);
  EXPECT_TRUE(log.contains(", [1,2]"));
  EXPECT_TRUE(log.contains(", {broken"));
}

TEST_F(StreamTest, AWaitingDispatcherDoesNotHoldBackTheNextItem) {
  auto ffi = startedSession();
  // Shared by the test and the dispatcher, so the flag lives as long as either needs it.
  auto gate = std::make_shared<bool>(false);
  ffi->dispatcher = [this, gate](nlohmann::json event) -> QCoro::Task<> {
    const std::string name = event.value("name", "");
    if (name == "slow") {
      while (!*gate) co_await engine::delay(5ms);
    }
    events.push_back(name);
  };
  push(*ffi, SessionEvent{R"({"name":"slow"})"});
  push(*ffi, SessionEvent{R"({"name":"fast"})"});
  // The gate is still shut here, so fast can arrive only if the stream went on while slow was
  // waiting.
  ASSERT_TRUE(test_support::pumpUntil([&] { return !events.empty(); }));
  EXPECT_EQ(events, std::vector<std::string>{"fast"});
  *gate = true;
  // The slow handler is also waited for. It reads this and gate through the lambda object, so that
  // object and the fixture must outlive its wait.
  ASSERT_TRUE(test_support::pumpUntil([&] { return events.size() == 2; }));
}

TEST_F(StreamTest, FramesAreReleasedOnceEachWhateverBecomesOfThem) {
  auto ffi = startedSession();
  setDisplays(*ffi, {models::Display{0, 0, 4, 2}});
  {
    SCOPED_TRACE("no frame held: size 0");
    // A notice with nothing held is asked for its size, gets 0, and is released all the same.
    push(*ffi, FrameNotice{0});
    ASSERT_TRUE(test_support::pumpUntil([&] { return argsOf("session_next_rgba").size() == 1; }));
    EXPECT_EQ(argsOf("session_get_rgba_size").size(), 1u);
    EXPECT_TRUE(argsOf("session_get_view_style").empty()) << "no first-frame step for an empty notice";
  }
  {
    SCOPED_TRACE("a frame of a display the peer does not list");
    holdFrame(*ffi, 3, 2, 2);
    push(*ffi, FrameNotice{3});
    ASSERT_TRUE(test_support::pumpUntil([&] { return argsOf("session_next_rgba").size() == 2; }));
    // A picture is shown on a later turn than its frame's release, so the release alone does not
    // prove that none will come.
    test_support::pumpFor(30ms);
    EXPECT_FALSE(ffi->imageModel->image());
  }
  {
    SCOPED_TRACE("a good frame");
    holdFrame(*ffi, 0, 4, 2, 0x7f);
    push(*ffi, FrameNotice{0});
    ASSERT_TRUE(test_support::pumpUntil([&] { return ffi->imageModel->image().has_value(); }));
    // Leaves time for a mistaken second release, which would raise the count past 3.
    test_support::pumpFor(30ms);
    EXPECT_EQ(argsOf("session_next_rgba").size(), 3u);
    EXPECT_EQ(ffi->imageModel->image()->size(), QSize(4, 2));
    // The shade fills all four bytes of a pixel, alpha included, so the order of the channels
    // plays no part.
    EXPECT_EQ(ffi->imageModel->image()->pixel(0, 0), 0x7f7f7f7fu);
  }
  {
    SCOPED_TRACE("a frame whose bytes fall short drops the picture");
    // One byte short: 4 x 2 pixels need 32 bytes and 31 are held. The picture shown before is
    // dropped, not left standing.
    control::setFrame(uuidText(ffi->sessionId), 0, std::vector<uint8_t>(4 * 2 * 4 - 1, 0));
    push(*ffi, FrameNotice{0});
    ASSERT_TRUE(test_support::pumpUntil([&] { return argsOf("session_next_rgba").size() == 4; }));
    EXPECT_FALSE(ffi->imageModel->image());
  }
  for (const auto& args : argsOf("session_next_rgba")) EXPECT_EQ(args[0], uuidText(ffi->sessionId));
}

// The copy of a frame goes into the shown picture's own buffer while the display keeps its size; the
// frame is released before the picture is shown.
TEST_F(StreamTest, FramesOfOneSizeAreCopiedIntoTheShownPicture) {
  auto ffi = startedSession();
  setDisplays(*ffi, {models::Display{0, 0, 4, 2}});
  // Notes at each showing how many frames had been released by then. A picture shown before its
  // release would give 0 as the first entry.
  std::vector<size_t> releasedWhenShown;
  auto shown = ffi->imageModel->listen([&] { releasedWhenShown.push_back(argsOf("session_next_rgba").size()); });
  // Waits first for the release, then for the shade. A picture is already there from the second
  // frame on, so its presence proves nothing, and each call needs a shade of its own. A failed
  // ASSERT leaves just this lambda, not the test.
  auto frame = [&](int width, int height, uint8_t shade) {
    const size_t before = argsOf("session_next_rgba").size();
    holdFrame(*ffi, 0, width, height, shade);
    push(*ffi, FrameNotice{0});
    ASSERT_TRUE(test_support::pumpUntil([&] { return argsOf("session_next_rgba").size() == before + 1; }));
    // The picture is shown on a later turn than the frame's release.
    ASSERT_TRUE(test_support::pumpUntil([&] {
      const auto& image = ffi->imageModel->image();
      return image && image->pixel(0, 0) == qRgba(shade, shade, shade, shade);
    })) << "frame " << int(shade) << " not shown";
  };
  frame(4, 2, 0x10);
  // constBits() reads the address without detaching; bits() could make a copy of a shared picture
  // and so change what is being tested.
  const uchar* buffer = ffi->imageModel->image()->constBits();
  frame(4, 2, 0x20);
  EXPECT_EQ(ffi->imageModel->image()->constBits(), buffer) << "the same buffer takes the next frame";
  {
    SCOPED_TRACE("a picture somebody else still holds is left as it was");
    // This copy shares the buffer of the shown picture, so writing the next frame there would
    // alter it. The session has to take a new buffer instead.
    const QImage held = *ffi->imageModel->image();
    frame(4, 2, 0x30);
    EXPECT_EQ(held.pixel(0, 0), qRgba(0x20, 0x20, 0x20, 0x20));
    EXPECT_NE(ffi->imageModel->image()->constBits(), held.constBits());
  }
  {
    SCOPED_TRACE("a new size, a new buffer of that size");
    // The notice carries no size, so the display has to be 6 wide before the wider frame is
    // pushed.
    setDisplays(*ffi, {models::Display{0, 0, 6, 2}});
    frame(6, 2, 0x40);
    EXPECT_EQ(ffi->imageModel->image()->size(), QSize(6, 2));
    buffer = ffi->imageModel->image()->constBits();
    frame(6, 2, 0x50);
    EXPECT_EQ(ffi->imageModel->image()->constBits(), buffer);
  }
  EXPECT_EQ(releasedWhenShown, (std::vector<size_t>{1, 2, 3, 4, 5})) << "each frame is released, then shown";
}

TEST_F(StreamTest, TextureNoticesSwitchTheDisplayUnlessGpuIsRefused) {
  auto ffi = startedSession();
  shared_state::initSharedStates(window(), "123");
  UiLog log;
  // The GPU texture is refused and logged, and no control is made for it.
  push(*ffi, TextureNotice{1, true});
  ASSERT_TRUE(test_support::pumpUntil([&] { return log.contains("the gpuTexture is not supported."); }));
  EXPECT_TRUE(log.contains("EventToUI_Texture display:1, gpuTexture:true"));
  EXPECT_TRUE(ffi->textureModel->controls.empty());
  push(*ffi, TextureNotice{1, false});
  // One notice leads to two controls, for display 1 that it names and for display 0 that is
  // current, as the two log lines show.
  ASSERT_TRUE(test_support::pumpUntil([&] { return ffi->textureModel->controls.size() == 2; }));
  EXPECT_TRUE(log.contains("setTextureType: display=1, isGpuTexture=false"));
  EXPECT_TRUE(log.contains("setTextureType: currentDisplay=0, isGpuTexture=false"));
}

TEST_F(StreamTest, TheFirstFrameClearsTheWaitLaysOutTheViewAndRestoresTheDisplay) {
  auto ffi = startedSession();
  std::vector<std::string> seen;
  // Records whether the restore is still open when the callback runs, which shows that callbacks
  // come before the display is restored.
  ffi->imageModel->firstImageCallbacks.push_back([&](const std::string& peerId) {
    seen.push_back("callback " + peerId);
    seen.push_back(ffi->ffiModel->_pendingRestoreDisplay ? "restore pending" : "no restore pending");
  });
  ffi->ffiModel->_pendingRestoreDisplay = 1;
  auto waiting = showDialog(*ffi, uuidText(ffi->sessionId) + "-waiting-for-image");
  auto other = showDialog(*ffi, "other");
  // Both dialogs have to be up first, or finding them gone later would mean nothing.
  ASSERT_TRUE(waiting() && other());
  // Scripted answers let the thickness of 40 and the adaptive style seen later be traced to the
  // core's replies.
  control::script("session_get_edge_scroll_edge_thickness", kestrio::standin::Answer{40});
  control::script("session_get_view_style", kestrio::standin::Answer{"adaptive"});
  // A texture notice counts as the first frame too, although it brings no pixels for the image
  // model.
  push(*ffi, TextureNotice{0, false});
  ASSERT_TRUE(test_support::pumpUntil([&] { return !seen.empty(); }));
  auto reads = [] {
    std::vector<std::string> names;
    for (const auto& name : callNames()) {
      if (name == "session_get_view_style" || name == "session_get_scroll_style" ||
          name == "session_get_edge_scroll_edge_thickness") {
        names.push_back(name);
      }
    }
    return names;
  };
  // The view's settings are read one after the other, each once the core has answered the one before.
  EXPECT_TRUE(test_support::pumpUntil([&] {
    // A call is recorded before its answer has been used, so three reads alone are not enough; the
    // wait also covers the thickness and the restore.
    return !waiting() && !other() && reads().size() == 3 && ffi->canvasModel->edgeScrollEdgeThickness == 40 &&
           !ffi->ffiModel->_pendingRestoreDisplay;
  }));
  EXPECT_FALSE(waiting());
  EXPECT_FALSE(other()) << "every dialog of the session goes";
  EXPECT_EQ(reads(), (std::vector<std::string>{"session_get_view_style", "session_get_scroll_style",
                                               "session_get_edge_scroll_edge_thickness"}));
  EXPECT_EQ(seen, (std::vector<std::string>{"callback 123", "restore pending"}));
  EXPECT_FALSE(ffi->ffiModel->_pendingRestoreDisplay);
  EXPECT_EQ(ffi->canvasModel->edgeScrollEdgeThickness, 40);
  EXPECT_EQ(ffi->canvasModel->viewStyle.style, "adaptive");
  EXPECT_FALSE(ffi->ffiModel->waitingDialogShown.get());
  EXPECT_FALSE(ffi->ffiModel->waitingForFirstImage.get());

  // The same tag as the waiting dialog before, so a second frame that repeated the first-frame
  // step would take it away.
  auto later = showDialog(*ffi, uuidText(ffi->sessionId) + "-waiting-for-image");
  // Every call the first frame led to has reached the core.
  core_answers::awaitCoreSettled(window(), [] {
    const auto calls = control::calls();
    // Calls of main_get_version are left out of the count, so they do not pass for activity of the
    // session.
    return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(),
                                                  [](const auto& call) { return call.operation != "main_get_version"; }));
  });
  // The base for the comparison is taken once things are quiet; a late call of the first frame
  // would otherwise be blamed on the second.
  const size_t callsBefore = control::calls().size();
  push(*ffi, TextureNotice{0, false});
  test_support::pumpFor(50ms);
  EXPECT_TRUE(later()) << "a second frame dismisses nothing";
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(control::calls().size(), callsBefore);
}

TEST_F(StreamTest, TheFirstPicturePlacesTheCursorAtTheShownDisplay) {
  auto ffi = startedSession();
  setDisplays(*ffi, {models::Display{0, 0, 2, 2}});
  // Its origin becomes the cursor's display origin and its middle the cursor's place: 100 + 2 / 2
  // is 101 and 50 + 2 / 2 is 51. The peer is told the origin, 100 and 50, not the middle.
  ffi->ffiModel->_shownRect = QRectF(100, 50, 2, 2);
  ffi->ffiModel->_permissions->insert({"keyboard", true});
  holdFrame(*ffi, 0, 2, 2);
  push(*ffi, FrameNotice{0});
  ASSERT_TRUE(test_support::pumpUntil([&] { return ffi->imageModel->image().has_value(); }));
  EXPECT_EQ(ffi->cursorModel->displayOriginX, 100);
  EXPECT_EQ(ffi->cursorModel->displayOriginY, 50);
  EXPECT_EQ(ffi->cursorModel->x, 101);
  EXPECT_EQ(ffi->cursorModel->y, 51);
  ASSERT_TRUE(test_support::pumpUntil([&] { return !argsOf("session_send_mouse").empty(); }));
  EXPECT_EQ(nlohmann::json::parse(argsOf("session_send_mouse")[0][1].get<std::string>()),
            nlohmann::json({{"x", "100"}, {"y", "50"}}));

  // An odd place on purpose: if the second picture placed the cursor again, x would be back at
  // 101.
  ffi->cursorModel->x = 5;
  holdFrame(*ffi, 0, 2, 2);
  push(*ffi, FrameNotice{0});
  ASSERT_TRUE(test_support::pumpUntil([&] { return argsOf("session_next_rgba").size() == 2; }));
  EXPECT_EQ(ffi->cursorModel->x, 5) << "a second picture leaves the cursor";
}

// A frame that comes while the first picture still sets the canvas up neither sets it up again nor waits
// behind the older picture.
TEST_F(StreamTest, AFrameDuringTheFirstPicturesSetupPlacesThePointerNoMoreAndShowsAsTheFirst) {
  auto ffi = startedSession();
  setDisplays(*ffi, {models::Display{0, 0, 2, 2}});
  ffi->ffiModel->_shownRect = QRectF(100, 50, 2, 2);
  ffi->ffiModel->_permissions->insert({"keyboard", true});
  // The call is recorded but gets no answer, which holds the first picture's setup open until the
  // test posts one itself.
  control::script("session_get_view_style", kestrio::standin::Silence{});  // the setup waits for this answer
  std::vector<QRgb> shown;
  auto listener = ffi->imageModel->listen([&] { shown.push_back(ffi->imageModel->image()->pixel(0, 0)); });
  holdFrame(*ffi, 0, 2, 2, 0x10);
  push(*ffi, FrameNotice{0});
  // The second frame must come while the setup is under way, so its start is awaited before that
  // frame is held.
  ASSERT_TRUE(test_support::pumpUntil([&] { return !argsOf("session_get_view_style").empty(); }));
  holdFrame(*ffi, 0, 2, 2, 0x20);
  push(*ffi, FrameNotice{0});
  // Both frames are released although nothing is shown yet, so the waiting setup does not hold
  // back the core's buffer.
  ASSERT_TRUE(test_support::pumpUntil([&] { return argsOf("session_next_rgba").size() == 2; }));
  // Answers whichever calls are waiting, through the port recorded with each.
  for (const auto& call : control::callsOf("session_get_view_style"))
    control::postToPort(*call.port, {0, "adaptive"});
  ASSERT_TRUE(test_support::pumpUntil([&] { return !shown.empty(); }));
  // Lets a second showing or a second pointer move reach its record before the lists are compared.
  core_answers::awaitCoreSettled(window(), [] { return control::calls().size(); });
  EXPECT_EQ(shown, std::vector<QRgb>{qRgba(0x20, 0x20, 0x20, 0x20)}) << "the newer frame, shown once";
  std::vector<nlohmann::json> moves;
  for (const auto& args : argsOf("session_send_mouse"))
    moves.push_back(nlohmann::json::parse(args[1].get<std::string>()));
  EXPECT_EQ(moves, std::vector<nlohmann::json>{nlohmann::json({{"x", "100"}, {"y", "50"}})})
      << "the pointer is placed once";
}

TEST(DecodePixels, RefusesMissingSidesAndShortBytesAndReadsNoFurther) {
  std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9};
  EXPECT_FALSE(image::decodePixels(bytes, 0, 1, image::PixelFormat::bgra8888));
  EXPECT_FALSE(image::decodePixels(bytes, 1, 0, image::PixelFormat::bgra8888));
  // Two pixels need 8 bytes and 7 are given. In the next call exactly 8 are, and the nines lie
  // just beyond the span.
  EXPECT_FALSE(image::decodePixels(std::span(bytes).first(7), 2, 1, image::PixelFormat::bgra8888));
  auto picture = image::decodePixels(std::span(bytes).first(8), 2, 1, image::PixelFormat::bgra8888);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->pixel(0, 0), qRgba(3, 2, 1, 4)) << "blue, green, red, alpha";
  EXPECT_EQ(picture->pixel(1, 0), qRgba(7, 6, 5, 8));
  // Changes the source after decoding: a picture that merely pointed at the caller's bytes would
  // now read 0 for blue.
  bytes[0] = 0;
  EXPECT_EQ(picture->pixel(0, 0), qRgba(3, 2, 1, 4)) << "a copy";
  EXPECT_TRUE(picture->hasAlphaChannel());
}

TEST(DecodePixels, WritesIntoAPictureOfTheSizeAndFormatNobodyElseHolds) {
  const std::vector<uint8_t> opaque(2 * 2 * 4, 255);
  const std::vector<uint8_t> translucent(2 * 2 * 4, 7);
  struct Case {
    const char* name;
    // Reuse needs the same width, the same height and the BGRA layout. Whether the old picture had
    // an alpha channel does not matter.
    QImage reuse;
    image::PixelFormat format;
    bool reused;
  };
  const Case cases[] = {
      {"same size, opaque before", QImage(2, 2, QImage::Format_RGB32), image::PixelFormat::bgra8888, true},
      {"same size, with alpha before", QImage(2, 2, QImage::Format_ARGB32), image::PixelFormat::bgra8888, true},
      {"another width", QImage(3, 2, QImage::Format_RGB32), image::PixelFormat::bgra8888, false},
      {"another height", QImage(2, 1, QImage::Format_RGB32), image::PixelFormat::bgra8888, false},
      {"RGBA into a BGRA picture", QImage(2, 2, QImage::Format_RGB32), image::PixelFormat::rgba8888, false},
      {"a null picture", QImage(), image::PixelFormat::bgra8888, false},
  };
  for (const Case& c : cases) {
    // With both fills a reused buffer must change its format either way: RGB32 gains an alpha
    // channel for the sevens, ARGB32 loses it for the 255s.
    for (const std::vector<uint8_t>* bytes : {&opaque, &translucent}) {
      // copy() makes a buffer nobody else holds. A plain assignment would share it with the case,
      // and then no case could be reused.
      QImage reuse = c.reuse.copy();
      // A null picture has no buffer; nullptr differs from the address of the decoded picture, as
      // the case expects.
      const uchar* before = reuse.isNull() ? nullptr : reuse.constBits();
      auto picture = image::decodePixelsInto(reuse, *bytes, 2, 2, c.format);
      ASSERT_TRUE(picture) << c.name;
      EXPECT_EQ(picture->constBits() == before, c.reused) << c.name;
      // The four bytes of a pixel are equal, so the same value is right for BGRA and RGBA.
      EXPECT_EQ(picture->pixel(1, 1), qRgba((*bytes)[0], (*bytes)[0], (*bytes)[0], (*bytes)[0])) << c.name;
      EXPECT_EQ(picture->hasAlphaChannel(), bytes == &translucent || c.format == image::PixelFormat::rgba8888)
          << c.name;
    }
  }
  QImage reuse(2, 2, QImage::Format_RGB32);
  reuse.fill(0);
  // The second holder of the buffer, which rules out writing into it.
  const QImage other = reuse;
  auto picture = image::decodePixelsInto(reuse, opaque, 2, 2, image::PixelFormat::bgra8888);
  EXPECT_NE(picture->constBits(), other.constBits()) << "a shared picture is not written into";
  // RGB32 reads as opaque whatever its top byte holds, so the zeros filled in come back as
  // 0xff000000.
  EXPECT_EQ(other.pixel(0, 0), 0xff000000u);
  // One byte short of the 16 that 2 x 2 pixels need; a picture offered for reuse does not loosen
  // the length check.
  EXPECT_FALSE(image::decodePixelsInto(reuse, std::span(opaque).first(15), 2, 2, image::PixelFormat::bgra8888));
}

// An opaque frame is painted by a plain copy: it must come without an alpha channel, and one pixel short of
// opaque anywhere (also the last of an odd row) must keep it.
// Whether any page of [address, address + length) is mapped in this process.
bool mapped(const void* address, size_t length) {
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  // mincore wants a start on a page boundary, so the address is rounded down: with pages of 4096
  // bytes, 0x7010 becomes 0x7000.
  const uintptr_t start = uintptr_t(address) & ~(page - 1);
  // One byte for each page touched, rounded up. From 0x7010 over 4096 bytes the range is 4112
  // bytes from the page's start, so 2 pages.
  std::vector<unsigned char> resident((uintptr_t(address) + length - start + page - 1) / page);
  // mincore fails with ENOMEM if the range holds unmapped memory. Another error counts as mapped,
  // so a call that failed for its own reasons does not pass for freed memory.
  return mincore(reinterpret_cast<void*>(start), uintptr_t(address) + length - start, resident.data()) == 0 ||
         errno != ENOMEM;
}

TEST(DecodePixels, AFreedPictureGivesItsPagesBackToTheSystem) {
  const int width = 1920, height = 1080;
  const std::vector<uint8_t> frame(size_t(width) * height * 4, 0xff);
  // The allocator keeps freed memory of a size it has seen freed before: the third picture shows it.
  for (int round = 0; round < 3; ++round) {
    // Outlives the picture as a bare address: after the inner block it is handed to mapped() but
    // not read through.
    const uchar* pixels = nullptr;
    {
      auto picture = image::decodePixels(frame, width, height, image::PixelFormat::bgra8888);
      ASSERT_TRUE(picture);
      pixels = picture->constBits();
      // Checked while the picture lives, so that the opposite answer after the block can be put
      // down to its release.
      ASSERT_TRUE(mapped(pixels, picture->sizeInBytes()));
    }
    EXPECT_FALSE(mapped(pixels, size_t(width) * height * 4)) << "round " << round;
  }
}

TEST(DecodePixels, MarksOnlyWhollyOpaqueFramesAsWithoutAlpha) {
  struct Case {
    int width, height;
    // Counted row by row from the top left. In a picture 37 wide, 40 is column 3 of the second
    // row, inside a block of 16, and 110 is the very last pixel, among the single ones.
    int translucent;  // index of the pixel whose alpha is 254, -1 for none
    bool alpha;
  };
  // Rows of 37 pixels go 16 at a time, then one by one. Frames of 4 MB and more go in stripes, each of its own
  // thread; larger than 16 MB (4K) they bypass the cache on the way in; 3841 x 2161 ends with one pixel past the
  // last block of 16.
  for (const Case c : {Case{3, 2, -1, false}, Case{3, 2, 2, true}, Case{3, 2, 5, true}, Case{4, 1, 1, true},
                       Case{1, 1, -1, false}, Case{1, 1, 0, true}, Case{5, 1, 4, true}, Case{37, 3, -1, false},
                       Case{37, 3, 40, true}, Case{37, 3, 110, true}, Case{3840, 2160, -1, false},
                       Case{3840, 2160, 3840 * 1500 + 7, true}, Case{3840, 2160, 0, true},
                       Case{1920, 1080, 1920 * 1080 - 1, true}, Case{1920, 1080, -1, false},
                       Case{3841, 2161, -1, false},
                       Case{3841, 2161, 3841 * 2161 - 1, true}}) {
    std::vector<uint8_t> bytes(static_cast<size_t>(c.width) * c.height * 4);
    // Each fourth byte is the alpha, set to 255; the colours vary with their position so that
    // misplaced pixels show.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(i);
    // 254 is the alpha nearest to opaque, so a check that rounds or samples would miss it.
    if (c.translucent >= 0) bytes[static_cast<size_t>(c.translucent) * 4 + 3] = 254;
    auto picture = image::decodePixels(bytes, c.width, c.height, image::PixelFormat::bgra8888);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->hasAlphaChannel(), c.alpha) << c.width << "x" << c.height << " pixel " << c.translucent;
    for (int row = 0; row < c.height; ++row) {
      // Compares the raw bytes. pixel() would report 255 as the alpha of a picture without that
      // channel, whatever is stored.
      EXPECT_EQ(std::memcmp(picture->constScanLine(row), bytes.data() + static_cast<size_t>(row) * c.width * 4,
                            static_cast<size_t>(c.width) * 4),
                0)
          << "row " << row << " as given";
    }
  }
  // Wholly opaque as well, yet it keeps the alpha channel: the marking applies to BGRA frames and
  // not to this layout.
  std::vector<uint8_t> rgba(4 * 4, 255);
  EXPECT_TRUE(image::decodePixels(rgba, 2, 2, image::PixelFormat::rgba8888)->hasAlphaChannel())
      << "cursors keep their format";
}

}  // namespace
