#pragma once

// Authorisation of TUN mode.
// Each is stored and sent by its wire name (EnumTraits::entries[i].wire); its values stand in
// declared order, which lists offered in the UI and the order of written keys rely on.

#include "app/common/record.h"

namespace ov {

// Whether TUN mode has been authorised.
enum class TunAuthorizationState { none, authorized, unauthorized };

// The outcome of an authorisation request.
enum class AuthorizeCode { none, success, error };

template <>
struct EnumTraits<TunAuthorizationState> {
  static constexpr std::string_view typeName = "TunAuthorizationState";
  static constexpr std::array<EnumEntry<TunAuthorizationState>, 3> entries{{
      {TunAuthorizationState::none, "none", "none"},
      {TunAuthorizationState::authorized, "authorized", "authorized"},
      {TunAuthorizationState::unauthorized, "unauthorized", "unauthorized"}}};
};

template <>
struct EnumTraits<AuthorizeCode> {
  static constexpr std::string_view typeName = "AuthorizeCode";
  static constexpr std::array<EnumEntry<AuthorizeCode>, 3> entries{{
      {AuthorizeCode::none, "none", "none"},
      {AuthorizeCode::success, "success", "success"},
      {AuthorizeCode::error, "error", "error"}}};
};

}  // namespace ov
