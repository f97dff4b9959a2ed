#pragma once
// The connection manager's pages. Until its window lands, a client's card is an empty page.
#include <QWidget>
#include <memory>

namespace models {
struct Client;
}

namespace server_page {

QWidget* buildConnectionCard(const std::shared_ptr<models::Client>& client);

}  // namespace server_page
