/*
 * Declares the macOS implementation that a factory builds from its key and hands out through the
 * base interface. Its whole state is that key and one owner id, and the check methods are const,
 * so a request can be judged without changing the owner.
 */
#pragma once
// Privacy mode on macOS: records the owning connection and leaves screens and input to the
// machine side.
#include <memory>
#include <string>

#include "privacy_mode/privacy_mode_impl.h"

namespace privacy_mode {

inline constexpr const char* kOccupiedError = "Privacy occupied by another one.";
inline constexpr const char* kTurnOnError = "Failed to turn on privacy mode";
inline constexpr const char* kTurnOffError = "Failed to turn off privacy mode";
inline constexpr const char* kNotOwnerError =
    "Failed to turn off privacy mode that belongs to someone else.";

class MacPrivacyMode final : public PrivacyModeImpl {
 public:
  static std::unique_ptr<PrivacyModeImpl> create(std::string key);
  ~MacPrivacyMode() override;

  bool is_async_privacy_mode() const override { return false; }
  // There is nothing to prepare, so this succeeds at once and may be called repeatedly.
  Result init() override { return Result::success(true); }
  void clear() override;
  Result turn_on(ConnId conn_id) override;
  Result turn_off(ConnId conn_id, std::optional<PrivacyModeState> state) override;
  ConnId owner_conn_id() const override { return owner_conn_id_; }
  std::string_view impl_key() const override { return impl_key_; }
  Result check_turn_on(ConnId conn_id) const override;
  Result check_turn_off(ConnId conn_id) const override;

 private:
  explicit MacPrivacyMode(std::string key) : impl_key_(std::move(key)) {}
  bool owned_by_someone_else(ConnId conn_id) const;

  std::string impl_key_;
  // A new object starts unowned, because 0 stands for no connection.
  ConnId owner_conn_id_ = 0;
};

}  // namespace privacy_mode
