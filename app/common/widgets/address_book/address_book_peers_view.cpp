/*
 * Filters the peers list by the tags selected in the current address book. The base view is given
 * a test that asks the model for the selection and the filter mode each time it runs, so nothing
 * is cached here. The subscriptions only decide when to test again, through scheduleMatch.
 */
#include "common/widgets/address_book/address_book_peers_view.h"

#include <algorithm>

#include "models/global_ffi.h"
#include "common/widgets/address_book/address_book_tag.h"
#include "models/ab_model.h"
#include "models/model.h"

namespace {

using models::abModel;

}  // namespace

// The filter captures the constructor's window, not this, because the base class is built before
// window_ is set.
AddressBookPeersView::AddressBookPeersView(engine::Engine& window, QWidget* parent)
    : BasePeersView(
          window, *abModel(window).peersModel, models::PeerTabIndex::ab,
          [&window](const models::Peer& peer) {
            models::AbModel& ab = abModel(window);
            return _hitTag(ab.selectedTags(), peer.tagNames(), ab.filterByIntersectionFlag.get());
          },
          parent),
      window_(window) {
  models::AbModel& ab = abModel(window);
  auto again = [this] { scheduleMatch(); };
  model_.push_back(ab.filterByIntersectionFlag.listen(again));
  model_.push_back(ab.currentAbName.listen([this] { followCurrentBook(); }));
  model_.push_back(ab.listen([this] { followCurrentBook(); }));
  followCurrentBook();
}

void AddressBookPeersView::followCurrentBook() {
  const models::BaseAb& book = abModel(window_).current();
  // Moves the subscription when the current book is another object. The match is scheduled either
  // way, since the same book may have changed its contents.
  if (!book.heardBy(book_)) book_ = book.listen([this] { scheduleMatch(); });
  scheduleMatch();
}

// With work and home selected, a peer tagged only work passes in union mode and fails in
// intersection mode. With "Untagged" and work selected, a peer without tags passes in both modes.
bool AddressBookPeersView::_hitTag(const std::vector<std::string>& selectedTags, const QStringList& peerTags,
                                   bool intersection) {
  if (selectedTags.empty()) return true;
  std::vector<QString> named;
  bool untagged = false;
  for (const std::string& tag : selectedTags) {
    if (tag == address_book_tag::kUntagged) {
      untagged = true;
    } else {
      named.push_back(QString::fromStdString(tag));
    }
  }
  if (untagged) {
    if (peerTags.isEmpty()) return true;
    // Needed because all_of is true for an empty list: with "Untagged" alone, intersection mode
    // would otherwise let every tagged peer through.
    if (named.empty()) return false;
  }
  auto carries = [&](const QString& tag) { return peerTags.contains(tag, Qt::CaseSensitive); };
  return intersection ? std::all_of(named.begin(), named.end(), carries) : std::any_of(named.begin(), named.end(), carries);
}
