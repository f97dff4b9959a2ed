/*
 * Declares two implementations of BaseAb. LegacyAb holds the book in memory, and its successful
 * edits end in pushAb, which sends the document built by _serialize. pullAbImpl takes the way back
 * through readDocument and _deserialize, so both directions must agree on the document's form.
 * DummyAb holds nothing of its own and answers each request with a fixed value.
 */
#pragma once
// The one book of an account server without the address-book API, read and written whole as one document,
// and the placeholder that stands in while no book is current.
#include <map>
#include <string>
#include <vector>

#include "models/base_ab.h"

namespace models {

// What a legacy document holds: its tags (a tag that is no text as its JSON), its peers and its tag colours.
struct LegacyDocument {
  // Kept in document order; repeated tags are not removed.
  std::vector<std::string> tags;
  std::vector<Peer> peers;
  // Colours by tag. A colour may belong to a tag that is missing from the tags above, and
  // _deserialize keeps it.
  std::map<std::string, uint32_t> colors;
};

class LegacyAb : public BaseAb {
 public:
  explicit LegacyAb(engine::Engine& window) : BaseAb(window) {}

  // Taken from the server's licensed_devices during a pull; 0 means no limit. It bounds what a
  // pull keeps and what addPeers and syncFromRecent may add.
  int deviceLimit = 0;

  std::string name() const override { return kLegacyAbName; }
  bool isWritable() const override { return true; }
  bool isFull() const override;

  QCoro::Task<bool> pullAbImpl(bool quiet) override;
  // The flags control toasts only. A failed request sets pushErrorText in either case, so a silent
  // push still leaves its reason there.
  QCoro::Task<bool> pushAb(bool toastIfFail = true, bool toastIfSucc = true);
  QCoro::Task<std::optional<std::string>> addPeers(std::vector<AbJson> peers) override;
  QCoro::Task<bool> changeTagForPeers(std::vector<std::string> ids, std::vector<std::string> tags) override;
  QCoro::Task<bool> changeAlias(std::string id, std::string alias) override;
  QCoro::Task<bool> changeNote(std::string, std::string) override;
  QCoro::Task<bool> changeSharedPassword(std::string, std::string) override;
  QCoro::Task<bool> changePersonalHashPassword(std::string id, std::string hash) override;
  QCoro::Task<bool> deletePeers(std::vector<std::string> ids) override;
  QCoro::Task<bool> addTags(std::vector<std::string> tags, TagColors colors) override;
  QCoro::Task<bool> renameTag(std::string oldName, std::string newName) override;
  QCoro::Task<bool> setTagColor(std::string tag, uint32_t color) override;
  QCoro::Task<bool> deleteTag(std::string tag) override;
  QCoro::Task<> syncFromRecent(std::vector<Peer> recent) override;

  // Reads the whole document or throws, before anything is kept.
  static LegacyDocument readDocument(const AbJson& document);
  void _deserialize(const AbJson& document);
  // Fills in missing tag colours as a side effect, so the book in memory and the document sent
  // agree.
  AbJson _serialize();
  static void _merge(const Peer& incoming, Peer& held);
  void _mergePeerFromGroup(Peer& held) const;

 private:
  void _fillMissingColors();
  // The status of the last pull that got a response, 0 before the first. A request that fails
  // earlier leaves the old value.
  int lastStatus_ = 0;
};

// Its coroutines return without awaiting anything, and edits report failure, so callers can use it
// like a real book and need no null check.
class DummyAb : public BaseAb {
 public:
  explicit DummyAb(engine::Engine& window) : BaseAb(window) {}

  std::string name() const override { return "dummpy"; }
  bool isWritable() const override { return false; }
  bool isFull() const override { return false; }
  QCoro::Task<bool> pullAbImpl(bool) override { co_return false; }
  // addPeers signals failure by a filled optional, so this text tells the caller that nothing was
  // added.
  QCoro::Task<std::optional<std::string>> addPeers(std::vector<AbJson>) override { co_return std::string("dummpy"); }
  QCoro::Task<bool> changeTagForPeers(std::vector<std::string>, std::vector<std::string>) override { co_return false; }
  QCoro::Task<bool> changeAlias(std::string, std::string) override { co_return false; }
  QCoro::Task<bool> changeNote(std::string, std::string) override { co_return false; }
  QCoro::Task<bool> changeSharedPassword(std::string, std::string) override { co_return false; }
  QCoro::Task<bool> changePersonalHashPassword(std::string, std::string) override { co_return false; }
  QCoro::Task<bool> deletePeers(std::vector<std::string>) override { co_return false; }
  QCoro::Task<bool> addTags(std::vector<std::string>, TagColors) override { co_return false; }
  QCoro::Task<bool> renameTag(std::string, std::string) override { co_return false; }
  QCoro::Task<bool> setTagColor(std::string, uint32_t) override { co_return false; }
  QCoro::Task<bool> deleteTag(std::string) override { co_return false; }
  QCoro::Task<> syncFromRecent(std::vector<Peer>) override { co_return; }
};

}  // namespace models
