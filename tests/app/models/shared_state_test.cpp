/*
 * Checks the observable values registered per engine and peer id, the connection kind kept beside
 * them, and the tab count registered per engine alone. The tests register, write through find(),
 * then register again or remove, to see what is reset, what survives and which lookups throw. An
 * entry has to be registered before find() can return it.
 */
#include "common/shared_state.h"
#include "session_fixture.h"

using namespace session_test;
using namespace shared_state;

namespace {

class SharedStateTest : public SessionTest {};

TEST_F(SharedStateTest, RegisteringAgainResetsAllButThePrivacyKeyAndTheConnectionKind) {
  initSharedStates(window(), "123");
  ConnectionTypeState::init(window(), "123");
  // The values written here differ from those expected after the second registration, save the
  // privacy key and the connection kind. KeyboardEnabledState is the one that goes back to true.
  PrivacyModeState.find(window(), "123").set("privacy_mode_impl_mag");
  BlockInputState.find(window(), "123").set(true);
  CurrentDisplayState.find(window(), "123").set(2);
  KeyboardEnabledState.find(window(), "123").set(false);
  ShowRemoteCursorState.find(window(), "123").set(true);
  ShowRemoteCursorLockState.find(window(), "123").set(true);
  RemoteCursorMovedState.find(window(), "123").set(true);
  FingerprintState.find(window(), "123").set("ab:cd");
  PeerBoolOption::find(window(), "123", kZoomCursor).set(true);
  UnreadChatCountState.find(window(), "123").set(4);
  ConnectionTypeState::find(window(), "123").setSecure(true);
  // Taken before the second registration: a reader holding this pointer would be left dangling if
  // registering again replaced the object.
  engine::Observable<int>* display = &CurrentDisplayState.find(window(), "123");

  initSharedStates(window(), "123");
  ConnectionTypeState::init(window(), "123");
  EXPECT_EQ(PrivacyModeState.find(window(), "123").get(), "privacy_mode_impl_mag");
  EXPECT_FALSE(BlockInputState.find(window(), "123").get());
  EXPECT_EQ(CurrentDisplayState.find(window(), "123").get(), 0);
  EXPECT_TRUE(KeyboardEnabledState.find(window(), "123").get());
  EXPECT_FALSE(ShowRemoteCursorState.find(window(), "123").get());
  EXPECT_FALSE(ShowRemoteCursorLockState.find(window(), "123").get());
  EXPECT_FALSE(RemoteCursorMovedState.find(window(), "123").get());
  EXPECT_EQ(FingerprintState.find(window(), "123").get(), "");
  EXPECT_FALSE(PeerBoolOption::find(window(), "123", kZoomCursor).get());
  EXPECT_EQ(UnreadChatCountState.find(window(), "123").get(), 0);
  EXPECT_EQ(ConnectionTypeState::find(window(), "123").secure.get(), "secure");
  EXPECT_EQ(&CurrentDisplayState.find(window(), "123"), display) << "reset in place: readers keep their object";
}

TEST_F(SharedStateTest, TagsAndRemoval) {
  EXPECT_EQ(PeerBoolOption::tag("123", kZoomCursor), "peer_{zoom-cursor}_123");
  EXPECT_EQ(CurrentDisplayState.tag("123"), "current_display_123");
  EXPECT_EQ(UnreadChatCountState.tag("123"), "unread_chat_count_123");
  initSharedStates(window(), "123");
  // The second peer shows that removal takes the named peer's entries and leaves its neighbour's.
  initSharedStates(window(), "456");
  removeSharedStates(window(), "123");
  EXPECT_THROW(BlockInputState.find(window(), "123"), std::out_of_range);
  EXPECT_THROW(PeerBoolOption::find(window(), "123", kZoomCursor), std::out_of_range);
  EXPECT_FALSE(PrivacyModeState.isRegistered(window(), "123"));
  EXPECT_TRUE(BlockInputState.isRegistered(window(), "456"));
}

TEST_F(SharedStateTest, AConnectionKindIsValidOnceAllThreeAreSet) {
  ConnectionType type;
  EXPECT_FALSE(type.isValid());
  type.setSecure(false);
  type.setDirect(true);
  EXPECT_FALSE(type.isValid());
  // An empty text completes the kind too. direct reads "" after setDirect(true), so emptiness
  // cannot mark a part as unset.
  type.setStreamType("");
  EXPECT_TRUE(type.isValid());
  EXPECT_EQ(type.secure.get(), "insecure");
  EXPECT_EQ(type.direct.get(), "");
}

TEST_F(SharedStateTest, TheTabCountBelongsToTheWindow) {
  RemoteCountState::init(window());
  RemoteCountState::find(window()).set(3);
  RemoteCountState::init(window());
  // The second init puts the 3 back to 1.
  EXPECT_EQ(RemoteCountState::find(window()).get(), 1);
  auto other = std::make_unique<engine::Engine>(QStringList{});
  // find() throws here instead of falling back to the first engine's count.
  EXPECT_THROW(RemoteCountState::find(*other), std::out_of_range);
}

}  // namespace
