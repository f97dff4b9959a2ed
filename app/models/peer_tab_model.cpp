/*
 * Decides which peer tabs are shown, in what order and which is current, and tracks the peers
 * picked in multi-selection. A tab is shown when it is both enabled by configuration and left
 * visible by the user; tabSequence_ holds the tab numbers in display order. The constructor loads
 * flags, order and current tab from stored options, and setTabVisible and reorder write their part
 * back through store. Selection ranges run over cachedPeers_, which is replaced by a posted task.
 */
#include "models/peer_tab_model.h"

#include <QDebug>
#include <algorithm>

#include "common/common.h"
#include "engine/engine.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"

namespace models {

namespace {

constexpr const char* kVisibleKey = "peer-tab-visible";
constexpr const char* kOrderKey = "peer-tab-order";
constexpr const char* kIndexKey = "peer-tab-index";

bool validTab(int tab) { return tab >= 0 && tab < kPeerTabCount; }

}  // namespace

// There is no range check here, and names has to follow the order of the enum's values.
std::string peerTabIndexText(PeerTabIndex tab) {
  static const char* names[] = {"recent", "fav", "lan", "ab", "group"};
  return std::string("PeerTabIndex.") + names[static_cast<int>(tab)];
}

const char* peerTabName(int tab) {
  static const char* names[] = {"Recent sessions", "Favorites", "Discovered", "Address book", "Accessible devices"};
  return validTab(tab) ? names[tab] : "";
}

PeerTabModel::PeerTabModel(engine::Engine& window) : window_(window), self_(std::make_shared<PeerTabModel*>(this)) {
  bridge::KestrioImpl& core = platformFFI(window).ffiBind();
  enabledTabs_[2] = core.mainGetLocalOption("disable-discovery-panel") != "Y";
  // Disabling accounts switches off both this tab and the next.
  enabledTabs_[3] = !(core.isDisableAb() || core.isDisableAccount());
  enabledTabs_[4] = !(core.isDisableGroupPanel() || core.isDisableAccount());

  if (const std::string stored = core.getLocalUiOption(kVisibleKey); !stored.empty()) {
    try {
      const nlohmann::json list = nlohmann::json::parse(stored);
      if (!list.is_array()) throw std::runtime_error("not a list");
      if (list.size() == kPeerTabCount) {
        for (int i = 0; i < kPeerTabCount; ++i) {
          // An entry that is not a boolean keeps its default while the others still apply.
          if (list[i].is_boolean()) visibleTabs_[i] = list[i].get<bool>();
        }
      }
    } catch (const std::exception& error) {
      qDebug().noquote() << QString("failed to get peer tab visible list:%1").arg(error.what());
    }
  }
  if (const std::string stored = core.getLocalUiOption(kOrderKey); !stored.empty()) {
    try {
      const nlohmann::json list = nlohmann::json::parse(stored);
      if (!list.is_array()) throw std::runtime_error("not a list");
      if (list.size() == kPeerTabCount) {
        std::array<int, kPeerTabCount> order{};
        bool whole = true;
        for (int i = 0; i < kPeerTabCount; ++i) {
          // Once false it stays false, so get<int> runs on integers only.
          whole = whole && list[i].is_number_integer();
          if (whole) order[i] = list[i].get<int>();
        }
        auto sorted = order;
        std::sort(sorted.begin(), sorted.end());
        // Sorting shows whether each tab is named exactly once: 2,0,1,3,4 is taken, while
        // 0,0,1,2,3 is not and leaves the default order.
        if (whole && sorted == std::array<int, kPeerTabCount>{0, 1, 2, 3, 4}) tabSequence_ = order;
      }
    } catch (const std::exception& error) {
      qDebug().noquote() << QString("failed to get peer tab order list: %1").arg(error.what());
    }
  }
  bool number = false;
  const int index = QString::fromStdString(core.getLocalUiOption(kIndexKey)).toInt(&number);
  // toInt fails on empty or non-numeric text, which then selects tab 0.
  currentTab_ = number && validTab(index) ? index : 0;
  // Comes last because it needs the flags and the order settled above.
  _trySetCurrentTabToFirstVisibleEnabled();
}

PeerTabModel::~PeerTabModel() = default;

PeerTabModel::Flags PeerTabModel::isVisibleEnabled() const {
  reportRead();
  Flags flags{};
  for (int i = 0; i < kPeerTabCount; ++i) flags[i] = visibleTabs_[i] && enabledTabs_[i];
  return flags;
}

std::vector<int> PeerTabModel::visibleEnabledOrderedIndexs() const {
  const Flags shown = isVisibleEnabled();
  std::vector<int> tabs;
  for (int tab : tabSequence_) {
    if (shown[tab]) tabs.push_back(tab);
  }
  return tabs;
}

void PeerTabModel::store(const std::string& key, const std::string& value) {
  // The lambda is a temporary, gone once the coroutine has suspended, so it captures nothing; key
  // and value are copied into parameters, which the coroutine's frame keeps.
  engine::spawn([](engine::Engine& window, std::string k, std::string v) -> QCoro::Task<> {
    try {
      co_await platformFFI(window).ffiBind().setLocalUiOption(k, v);
    } catch (const std::exception&) {
      // a failed store is ignored
    }
  }(window_, key, value));
}

void PeerTabModel::setCurrentTab(int tab) {
  if (tab == currentTab_) return;
  currentTab_ = tab;
  notifyListeners();
}

// Leaves the current tab alone if it is shown or if no tab is. It does not notify; setTabVisible
// does that after its own changes.
void PeerTabModel::_trySetCurrentTabToFirstVisibleEnabled() {
  const std::vector<int> shown = visibleEnabledOrderedIndexs();
  if (!shown.empty() && std::find(shown.begin(), shown.end(), currentTab_) == shown.end()) currentTab_ = shown.front();
}

void PeerTabModel::setTabVisible(int tab, bool shown) {
  if (!validTab(tab) || visibleTabs_[tab] == shown) return;
  visibleTabs_[tab] = shown;
  // Hiding the current tab moves to the first one still shown: in the default order with all
  // shown, hiding 0 selects 1.
  if (tab == currentTab_ && !shown) {
    _trySetCurrentTabToFirstVisibleEnabled();
  } else if (shown && visibleEnabledOrderedIndexs().size() == 1) {
    currentTab_ = tab;
  }
  store(kVisibleKey, nlohmann::json(visibleTabs_).dump());
  notifyListeners();
}

// Both indexes count shown tabs only, and newIndex is a slot counted before the moved tab is taken
// out, hence the decrement. With order 0,1,2,3,4 and tab 1 hidden, reorder(0, 2) makes newIndex 1
// and to 2; the erase leaves 1,2,3,4 and the insert gives 1,2,0,3,4, so tab 2 now precedes tab 0.
void PeerTabModel::reorder(int oldIndex, int newIndex) {
  if (oldIndex < newIndex) --newIndex;
  const std::vector<int> shown = visibleEnabledOrderedIndexs();
  const int count = static_cast<int>(shown.size());
  if (oldIndex < 0 || oldIndex >= count || newIndex < 0 || newIndex >= count) return;
  auto position = [&](int tab) {
    return static_cast<int>(std::find(tabSequence_.begin(), tabSequence_.end(), tab) - tabSequence_.begin());
  };
  const int moved = shown[oldIndex];
  const int from = position(moved), to = position(shown[newIndex]);
  std::vector<int> sequence(tabSequence_.begin(), tabSequence_.end());
  sequence.erase(sequence.begin() + from);
  sequence.insert(sequence.begin() + to, moved);
  std::copy(sequence.begin(), sequence.end(), tabSequence_.begin());
  store(kOrderKey, nlohmann::json(tabSequence_).dump());
  notifyListeners();
}

QString PeerTabModel::tabTooltip(int tab) const {
  if (!validTab(tab)) return QString::number(tab);
  return QString::fromStdString(common::translate(window_, peerTabName(tab)));
}

void PeerTabModel::setMultiSelectionMode(bool on) {
  multiSelection_ = on;
  if (!on) {
    selectedPeers_.clear();
    lastSelectedId_.clear();
  }
  notifyListeners();
}

bool PeerTabModel::isPeerSelected(const QString& id) const {
  reportRead();
  return std::any_of(selectedPeers_.begin(), selectedPeers_.end(), [&](const Peer& p) { return p.id == id; });
}

void PeerTabModel::select(const Peer& peer) {
  if (!multiSelection_) return;
  auto positionOf = [&](const QString& id) -> int {
    for (size_t i = 0; i < cachedPeers_.size(); ++i) {
      if (cachedPeers_[i].id == id) return static_cast<int>(i);
    }
    return -1;
  };
  auto removeId = [&](const QString& id) {
    std::erase_if(selectedPeers_, [&](const Peer& p) { return p.id == id; });
  };
  const int here = positionOf(peer.id);
  const int last = lastSelectedId_.isEmpty() ? -1 : positionOf(lastSelectedId_);
  // Taken before any change, since it decides whether the whole range is added or removed.
  const bool wasSelected = isPeerSelected(peer.id);
  // The range includes both ends. With A, B, C, D cached and B selected last, Shift on an
  // unselected D adds C and D; on a selected D it removes B, C and D. If either end is not in the
  // cache, only this peer is toggled.
  if (shiftHeld_ && here >= 0 && last >= 0) {
    for (int i = std::min(here, last); i <= std::max(here, last); ++i) {
      const Peer& shown = cachedPeers_[i];
      if (wasSelected) {
        removeId(shown.id);
      } else if (!isPeerSelected(shown.id)) {
        selectedPeers_.push_back(shown);
      }
    }
  } else if (wasSelected) {
    removeId(peer.id);
  } else {
    selectedPeers_.push_back(peer);
  }
  // The next range starts here, even when this peer was just deselected.
  lastSelectedId_ = peer.id;
  notifyListeners();
}

void PeerTabModel::selectAll() {
  // Replaces the selection, so picked peers outside the cached list drop out.
  selectedPeers_ = cachedPeers_;
  notifyListeners();
}

void PeerTabModel::setCurrentTabCachedPeers(std::vector<Peer> peers) {
  std::weak_ptr<PeerTabModel*> weak = self_;
  // The task may run after the model is gone, so it carries a weak pointer and gives up when that
  // is empty.
  engine::post(&window_, [weak, peers = std::move(peers)]() mutable {
    auto self = weak.lock();
    if (!self) return;
    PeerTabModel& model = **self;
    const bool wasEmpty = model.cachedPeers_.empty();
    model.cachedPeers_ = std::move(peers);
    // Listeners hear only of a change between empty and filled; new contents of a filled list
    // arrive without a notification.
    if (wasEmpty != model.cachedPeers_.empty()) model.notifyListeners();
  });
}

void PeerTabModel::setShiftDown(bool held) {
  if (held == shiftHeld_) return;
  shiftHeld_ = held;
  if (multiSelection_) notifyListeners();
}

}  // namespace models
