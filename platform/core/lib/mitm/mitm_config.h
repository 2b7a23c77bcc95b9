#pragma once

// The configuration's "mitm" section as the core acts on it: which hosts are decrypted, how the
// servers behind them are checked, QUIC, the rewrite lines of the modules and the limits.

#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace YAML {
class Node;
}

namespace ovplat::core {

// A pattern of the host list: a name with "*" (any run of characters) and "?" wildcards, an
// optional ":port" (443 when absent), letter case ignored.
struct HostPattern {
  std::string glob;
  std::optional<uint16_t> port;
  bool matches(const std::string& lowerHost, uint16_t port) const;
};

// One URL rewrite: the URL pattern (and a pattern over the request's head for the
// url-and-header form), the action word ("reject", "reject-200", "reject-img", "reject-dict",
// "reject-array", "302", "307") and the replacement URL of a redirect.
struct UrlRewrite {
  std::string line;
  std::regex url;
  std::optional<std::regex> head;
  std::string action, replacement;
};

// One header rewrite: phase "http-request" or "http-response", the URL pattern, the action
// ("header-add", "header-del", "header-replace", "header-replace-regex", "header-text-replace")
// and its arguments.
struct HeaderRewrite {
  std::string line;
  bool response = false;
  std::regex url;
  std::optional<std::regex> head;
  std::string action;
  std::vector<std::string> args;
};

struct MitmLimits {
  int64_t maxBodySize = 4 * 1024 * 1024;    // one captured body
  int64_t bodyBuffer = 32 * 1024 * 1024;     // bodies held at once for rewriting
  int64_t certificateCache = 1024;           // leaf certificates kept
  int64_t captureEntries = 2000;             // exchanges kept
  int64_t captureBytes = 64 * 1024 * 1024;   // bodies kept, in total
};

struct MitmConfig {
  bool enable = false;
  std::vector<HostPattern> decrypt, exclude;
  bool skipServerCertVerify = false;
  std::vector<HostPattern> skipVerifyHosts;
  bool autoQuicBlock = true;
  bool h2 = false;
  bool decryptTls = false;        // the user trusts a root; without it nothing is decrypted
  std::string caFingerprint;      // the root the user trusts; empty: any (decrypting untrusted)
  std::vector<UrlRewrite> urlRewrites;
  std::vector<HeaderRewrite> headerRewrites;
  std::vector<std::string> ignored;  // lines of kinds not carried out, with why
  MitmLimits limits;

  // Whether a connection to host:port is decrypted: on, listed and not excluded.
  bool intercepts(const std::string& host, uint16_t port) const;
  bool skipsVerify(const std::string& host) const;
};

// Throws ConfigError with the line of a malformed entry.
MitmConfig readMitmConfig(const YAML::Node& node);

// The blank-separated fields of a rewrite line; a field in double quotes may hold blanks and
// \" for a quote. None when a quote is left open.
std::optional<std::vector<std::string>> rewriteFields(const std::string& line);

}  // namespace ovplat::core
