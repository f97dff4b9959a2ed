#include "models/peer_models.h"

#include "models/platform_model.h"

namespace models {

namespace {

// The lists' own handling of the events comes with the peers screens; until then the events are taken.
QCoro::Task<> takeEvent(const nlohmann::json&) { co_return; }

}  // namespace

Peers::Peers(engine::Engine& window, InitPeers getInitPeers, std::string loadEvent, std::string name)
    : loadEvent(std::move(loadEvent)), name(std::move(name)), getInitPeers_(std::move(getInitPeers)) {
  if (getInitPeers_) peers = getInitPeers_();
  PlatformFFI& platform = platformFFI(window);
  registeredOnlines = platform.registerEventHandler("callback_query_onlines", this->name, takeEvent);
  registeredLoad = platform.registerEventHandler(this->loadEvent, this->name, takeEvent);
}

}  // namespace models
