#include "desktop/pages/server_page.h"

namespace server_page {

QWidget* buildConnectionCard(const std::shared_ptr<models::Client>&) { return new QWidget; }

}  // namespace server_page
