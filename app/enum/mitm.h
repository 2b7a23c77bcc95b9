#pragma once

// The MITM modules.
// Each is stored and sent by its wire name (EnumTraits::entries[i].wire); its values stand in
// declared order, which lists offered in the UI and the order of written keys rely on.

#include <QString>

#include "app/common/record.h"

namespace ov {

// The nine rule lists of the MITM modules; the wire name is the key under which the list travels to
// the core.
enum class MitmList {
  hostname, urlRewrite, headerRewrite, bodyRewrite, mapLocal, requestBodyMock, clientSourceAddress,
  skipVerifyHostname, script
};

template <>
struct EnumTraits<MitmList> {
  static constexpr std::string_view typeName = "MitmList";
  static constexpr std::array<EnumEntry<MitmList>, 9> entries{{
      {MitmList::hostname, "hostname", "hostname"},
      {MitmList::urlRewrite, "urlRewrite", "url-rewrite"},
      {MitmList::headerRewrite, "headerRewrite", "header-rewrite"},
      {MitmList::bodyRewrite, "bodyRewrite", "body-rewrite"},
      {MitmList::mapLocal, "mapLocal", "map-local"},
      {MitmList::requestBodyMock, "requestBodyMock", "request-body-mock"},
      {MitmList::clientSourceAddress, "clientSourceAddress", "client-source-address"},
      {MitmList::skipVerifyHostname, "skipVerifyHostname", "skip-server-cert-verify-hostname"},
      {MitmList::script, "script", "script"}}};
};

// The key under which the list travels to the core ("url-rewrite").
QString mitmListKey(MitmList list);

}  // namespace ov
