#pragma once
// The context menu of a peer card: the session entries every card kind shares, then the management
// entries of the card's tab (recent, favourites, discovered, address book, accessible devices), each
// with its action. Built anew each time the menu opens.
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "desktop/widgets/popup_menu.h"
#include "models/peer_model.h"
#include "models/peer_tab_model.h"

namespace engine {
class Engine;
}

namespace peer_card_menu {

// The entries for the card's peer in its tab, in order; card is the context of the sessions it starts.
QCoro::Task<popup_menu::MenuEntries> buildMenuItems(engine::Engine& window, QPointer<QWidget> card, models::Peer peer,
                                                    models::PeerTabIndex tab);

}  // namespace peer_card_menu
