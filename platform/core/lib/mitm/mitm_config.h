#pragma once

// The configuration's "mitm" section as the core acts on it: which hosts are decrypted, how the
// servers behind them are checked, QUIC, the rewrite lines of the modules and the limits.

#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/lib/mitm/cron.h"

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

// Optional patterns over the raw heads ("request-head", "response-head"): the request line or
// status line, then one "Name: value" line per header, each ending in CRLF.
struct HeadConditions {
  std::optional<std::regex> request, response;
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
  HeadConditions heads;
  std::string action;
  std::vector<std::string> args;
  // The value pattern of "header-replace-regex" and "header-text-replace", compiled once at load.
  std::optional<std::regex> valuePattern;
};

// One body rewrite: phase, URL pattern, head conditions and either (pattern, replacement)
// pairs, each replacing every match in turn over the body as text (its content coding undone),
// or a JSON program ("http-request-jq", "http-response-jq") whose output is the new body.
struct BodyRewrite {
  std::string line;
  bool response = false;
  std::regex url;
  HeadConditions heads;
  std::vector<std::pair<std::regex, std::string>> replacements;
  std::string program;  // jq text; empty for pattern pairs
  int64_t timeoutMs = 10000;
};

// A fixed answer ("map-local") or a fixed request body ("request-body-mock"): the bytes come
// from the line ("text", "base64", "tiny-gif") or from a stored module resource ("file").
struct LocalData {
  std::string line;
  std::regex url;
  std::optional<std::regex> head;
  std::string dataType, data;
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
};

// A script run on matching requests ("http-request") or responses ("http-response"), on a
// schedule ("cron") or when the core sees an event ("event": "network-changed",
// "engine-started", "profile-reloaded").
struct ScriptRule {
  std::string line, name;
  bool response = false;
  std::optional<CronSchedule> cron;
  std::string event;
  bool onExchanges() const { return !cron && event.empty(); }
  std::regex url;
  HeadConditions heads;
  std::string path;  // the stored resource's file name
  bool requiresBody = false;
  bool binaryBody = false;  // the body reaches the script as bytes (a Uint8Array), not as text
  std::optional<int64_t> maxSize;  // bytes; a larger body runs the script without it
  int64_t timeoutMs = 10000;
  std::string argument;
  bool argumentJson = false;  // `argument` is a JSON object text
};

struct MitmLimits {
  int64_t maxBodySize = 4 * 1024 * 1024;    // one captured body
  int64_t bodyBuffer = 32 * 1024 * 1024;     // bodies held at once for rewriting
  int64_t certificateCache = 1024;           // leaf certificates kept
  int64_t scriptConcurrency = 4;             // scripts running at once
  int64_t scriptMemory = 256 * 1024 * 1024;  // one script's heap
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
  std::vector<BodyRewrite> bodyRewrites;
  std::vector<LocalData> mapLocals, requestBodyMocks;
  std::vector<ScriptRule> scripts;
  std::vector<std::string> ignored;  // lines of kinds not carried out, with why
  MitmLimits limits;

  // Whether a connection to host:port is decrypted: on, listed and not excluded.
  bool intercepts(const std::string& host, uint16_t port) const;
  bool skipsVerify(const std::string& host) const;
};

// Throws ConfigError with the line of a malformed entry.
MitmConfig readMitmConfig(const YAML::Node& node);

// The blank-separated fields of a rewrite line; a run in double quotes (a whole field, or the
// value of a KEY="VALUE" field) may hold blanks and \" for a quote; the quotes are removed.
// None when a quote is left open.
std::optional<std::vector<std::string>> rewriteFields(const std::string& line);
// One such field from `i` on (blanks before it skipped), `i` moved past it.
std::optional<std::string> nextRewriteField(const std::string& line, size_t& i);

}  // namespace ovplat::core
