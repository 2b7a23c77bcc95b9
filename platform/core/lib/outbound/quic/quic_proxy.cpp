/*
 * Turns the TLS entries of a proxy's configuration into the certificate check that a QUIC
 * connection runs. readTlsKeys fills the ProxyDef and refuses a malformed fingerprint, tlsCheckOf
 * copies the result into a TlsCheck, and tlsWarning words the case in which the certificate is not
 * checked.
 */
#include "platform/core/lib/outbound/quic/quic_proxy.h"

#include <cctype>

#include "platform/core/lib/config/config_error.h"

namespace ovplat::core::quic {

using yaml_read::scalar;

void readTlsKeys(const yaml_read::Fields& field, ProxyDef& p) {
  if (field["fingerprint"]) {
    p.fingerprint = scalar<std::string>(field["fingerprint"], "proxy fingerprint");
    size_t digits = 0;
    for (char c : p.fingerprint) {
      if (std::isxdigit(static_cast<unsigned char>(c))) ++digits;
      else if (c != ':')
        throw ConfigError("proxy \"" + p.name + "\": fingerprint is a SHA-256 in hex, not \"" + p.fingerprint + "\"" +
                          yaml_read::at(field["fingerprint"]));
    }
    // Colons were skipped wherever they stand, so only hex digits count: the 32 bytes of a SHA-256
    // make 64.
    if (digits != 64)
      throw ConfigError("proxy \"" + p.name + "\": fingerprint is a SHA-256 in hex (64 digits)" + yaml_read::at(field["fingerprint"]));
  }
  if (field["ca"]) p.ca = scalar<std::string>(field["ca"], "proxy ca");
  if (field["ca-str"]) p.caStr = scalar<std::string>(field["ca-str"], "proxy ca-str");
}

TlsCheck tlsCheckOf(const ProxyDef& p, const std::vector<std::string>& alpn) {
  TlsCheck t;
  t.serverName = p.sni.empty() ? p.server : p.sni;
  t.skipVerify = p.skipCertVerify;
  t.alpn = p.alpn.empty() ? alpn : p.alpn;
  t.fingerprint = p.fingerprint;
  t.caFile = p.ca;
  t.caPem = p.caStr;
  return t;
}

std::string tlsWarning(const ProxyDef& p) {
  // With a fingerprint the certificate is still compared, so skip-cert-verify alone earns the
  // warning.
  if (p.skipCertVerify && p.fingerprint.empty()) return "proxy \"" + p.name + "\" has skip-cert-verify: any server certificate is taken";
  return {};
}

}  // namespace ovplat::core::quic
