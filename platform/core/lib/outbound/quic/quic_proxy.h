#pragma once

// What the QUIC upstream kinds share of a proxy's entry: its TLS keys.

#include <string>

#include "platform/core/lib/config/yaml_read.h"
#include "platform/core/lib/outbound/proxy_def.h"
#include "platform/core/lib/outbound/quic/quic_connection.h"

namespace ovplat::core::quic {

// Reads "fingerprint", "ca" and "ca-str" (sni, alpn and skip-cert-verify are every kind's).
// Throws ConfigError.
void readTlsKeys(const yaml_read::Fields& field, ProxyDef& proxy);
// The certificate check of `proxy`: its sni (the server when none), its alpn (`alpn` when none).
TlsCheck tlsCheckOf(const ProxyDef& proxy, const std::vector<std::string>& alpn);
// The words of a configuration's log for a check that is off; empty when it is on.
std::string tlsWarning(const ProxyDef& proxy);

}  // namespace ovplat::core::quic
