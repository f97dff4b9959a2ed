/*
 * Lets one connection at a time hold privacy mode. owner_conn_id_ is the whole state, with 0 for
 * nobody, and it changes in turn_on and turn_off only after the system switch has succeeded.
 */
#include "privacy_mode/mac_privacy_mode.h"

#include "privacy/privacy_mode_machine.h"

namespace privacy_mode {

std::unique_ptr<PrivacyModeImpl> MacPrivacyMode::create(std::string key) {
  return std::unique_ptr<PrivacyModeImpl>(new MacPrivacyMode(std::move(key)));
}

MacPrivacyMode::~MacPrivacyMode() { privacy::MacSetPrivacyMode(false); }

void MacPrivacyMode::clear() {
  // Unlike turn_off, this asks for no owner and drops the ownership whatever the switch answers.
  privacy::MacSetPrivacyMode(false);
  owner_conn_id_ = 0;
}

bool MacPrivacyMode::owned_by_someone_else(ConnId conn_id) const {
  // With owner 5, connection 7 is refused, while 5 and 0 are let through.
  return conn_id != owner_conn_id_ && conn_id != 0 && owner_conn_id_ != 0;
}

Result MacPrivacyMode::turn_on(ConnId conn_id) {
  if (owner_conn_id_ == conn_id) return Result::success(true);
  if (owner_conn_id_ != 0) return Result::failure(kOccupiedError);
  if (!privacy::MacSetPrivacyMode(true)) return Result::failure(kTurnOnError);
  owner_conn_id_ = conn_id;
  return Result::success(true);
}

Result MacPrivacyMode::turn_off(ConnId conn_id, std::optional<PrivacyModeState>) {
  if (owned_by_someone_else(conn_id)) return Result::failure(kNotOwnerError);
  // On failure the owner stays recorded, so it can try again.
  if (!privacy::MacSetPrivacyMode(false)) return Result::failure(kTurnOffError);
  owner_conn_id_ = 0;
  return Result::success(true);
}

Result MacPrivacyMode::check_turn_on(ConnId conn_id) const {
  if (owner_conn_id_ == conn_id) return Result::success(true);
  // Success with false means that the mode is free but not yet on.
  if (owner_conn_id_ == 0) return Result::success(false);
  return Result::failure(kOccupiedError);
}

Result MacPrivacyMode::check_turn_off(ConnId conn_id) const {
  if (owned_by_someone_else(conn_id)) return Result::failure(kNotOwnerError);
  return Result::success(true);
}

}  // namespace privacy_mode
