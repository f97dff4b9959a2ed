#pragma once
// The peer panel's state: which tabs configuration enables, which the user shows and in what order,
// the current tab and the multi-selection of its peers.
#include <QString>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/reactive.h"
#include "models/peer_model.h"

namespace engine {
class Engine;
}

namespace models {

enum class PeerTabIndex { recent = 0, fav = 1, lan = 2, ab = 3, group = 4 };
inline constexpr int kPeerTabCount = 5;
// "PeerTabIndex." and the member's name.
std::string peerTabIndexText(PeerTabIndex tab);
// The translation key of the tab's name.
const char* peerTabName(int tab);

class PeerTabModel : public engine::ChangeNotifier {
 public:
  using Flags = std::array<bool, kPeerTabCount>;
  // Reads the stored tab options; bad ones keep the defaults.
  explicit PeerTabModel(engine::Engine& window);
  ~PeerTabModel() override;

  int currentTab() const { return read(currentTab_); }
  const Flags& enabledTabs() const { return read(enabledTabs_); }
  const Flags& visibleTabs() const { return read(visibleTabs_); }
  const std::array<int, kPeerTabCount>& tabSequence() const { return read(tabSequence_); }
  bool multiSelection() const { return read(multiSelection_); }
  const std::vector<Peer>& selectedPeers() const { return read(selectedPeers_); }
  bool shiftHeld() const { return read(shiftHeld_); }
  const QString& lastSelectedId() const { return read(lastSelectedId_); }
  const std::vector<Peer>& cachedPeers() const { return read(cachedPeers_); }
  Flags isVisibleEnabled() const;
  std::vector<int> visibleEnabledOrderedIndexs() const;

  void setCurrentTab(int tab);
  void setTabVisible(int tab, bool shown);
  void reorder(int oldIndex, int newIndex);
  QString tabTooltip(int tab) const;
  void setMultiSelectionMode(bool on);
  void select(const Peer& peer);
  bool isPeerSelected(const QString& id) const;
  void selectAll();
  // Takes effect on the next turn of the loop.
  void setCurrentTabCachedPeers(std::vector<Peer> peers);
  void setShiftDown(bool held);
  void _trySetCurrentTabToFirstVisibleEnabled();

 private:
  template <typename T>
  const T& read(const T& value) const {
    reportRead();
    return value;
  }
  void store(const std::string& key, const std::string& value);

  engine::Engine& window_;
  int currentTab_ = 0;
  Flags enabledTabs_{true, true, true, true, true};
  Flags visibleTabs_{true, true, true, true, true};
  std::array<int, kPeerTabCount> tabSequence_{0, 1, 2, 3, 4};
  bool multiSelection_ = false;
  std::vector<Peer> selectedPeers_;
  bool shiftHeld_ = false;
  QString lastSelectedId_;
  std::vector<Peer> cachedPeers_;
  std::shared_ptr<PeerTabModel*> self_;
};

}  // namespace models
