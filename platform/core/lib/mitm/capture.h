#pragma once

// The exchanges that interception captured, newest last, held within a count and a byte budget
// for their bodies (the oldest go first), and the answers of "mitm.query", "mitm.exchange" and
// "mitm.body". Runs on the core's event-loop thread; nothing here locks.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/lib/control/methods.h"
#include "platform/core/lib/mitm/mitm_config.h"

namespace ovplat::core {

using HeaderList = std::vector<std::pair<std::string, std::string>>;  // names as sent, in order

struct MitmActionRecord {
  std::string kind, phase, detail, module;
};

struct CapturedBody {
  std::string bytes;  // as carried, after the transfer coding was undone
  bool truncated = false;
};

struct CapturedExchange {
  int64_t id = 0;
  uint64_t version = 0;  // the store's version when it last changed
  std::chrono::system_clock::time_point start;
  std::chrono::steady_clock::time_point startClock;
  bool pending = true;
  int64_t duration = 0, ttfb = 0;  // milliseconds
  std::string method, url, originalUrl, proto = "HTTP/1.1", reason, error, host, path, answer;
  int64_t status = 0;
  int64_t requestSize = 0, responseSize = 0;  // body bytes carried
  HeaderList requestHeader, responseHeader;
  std::vector<MitmActionRecord> actions;
  std::string connectionId, rule, rulePayload;
  std::vector<std::string> chains;
  std::string process, processPath;
  std::optional<int64_t> uid;
  CapturedBody requestBody, responseBody;
  bool dropped = false;  // left the store (its limits); bytes added later are not kept
};

class CaptureStore {
public:
  void configure(const MitmLimits& limits, bool capturing);
  bool capturing() const { return _capturing; }

  // A new exchange, or null when capture is off; its id and start are set.
  std::shared_ptr<CapturedExchange> begin();
  // The exchange changed (its fields were written): it shows in the next "since" page.
  void changed(CapturedExchange& exchange);
  // Appends body bytes within the limits; the rest is marked truncated.
  void addBody(CapturedExchange& exchange, bool response, std::string_view bytes);
  void finish(CapturedExchange& exchange, const std::string& error = {});

  // {"before", "since", "limit"}: a page of summaries, newest first.
  Json query(const Json& args) const;
  Json exchange(int64_t id) const;  // null when not held
  Json body(int64_t id, bool response) const;  // null when not held

  size_t held() const { return _held.size(); }
  size_t bodyBytes() const { return _bodyBytes; }

private:
  const CapturedExchange* find(int64_t id) const;
  void trim();

  MitmLimits _limits;
  bool _capturing = false;
  std::optional<std::chrono::system_clock::time_point> _since;  // when capture was turned on
  std::deque<std::shared_ptr<CapturedExchange>> _held;  // ascending ids
  int64_t _nextId = 1;
  uint64_t _version = 0;
  size_t _bodyBytes = 0;
};

// The header's first value, its name compared without letter case; empty when absent.
std::string headerValue(const HeaderList& headers, std::string_view name);

}  // namespace ovplat::core
