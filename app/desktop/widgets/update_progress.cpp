#include "desktop/widgets/update_progress.h"

namespace update_progress {

void handleUpdate(engine::Engine&, const std::string&) {}

}  // namespace update_progress
