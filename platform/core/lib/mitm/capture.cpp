#include "platform/core/lib/mitm/capture.h"
#include "platform/core/lib/ascii_text.h"

#include <algorithm>

#include "platform/core/lib/http_get.h"
#include "platform/core/lib/outbound/outbound.h"
#include "platform/core/lib/control/tracker.h"

namespace ovplat::core {

namespace {

std::string mimeOf(const HeaderList& headers) {
  std::string type = headerValue(headers, "content-type");
  type = type.substr(0, type.find(';'));
  while (!type.empty() && type.back() == ' ') type.pop_back();
  return lowerCopy(type);
}

// What kind of content the response carries, for the list's column.
std::string kindOf(const std::string& mime) {
  if (mime.empty()) return "";
  if (mime.find("json") != std::string::npos) return "json";
  if (mime.rfind("image/", 0) == 0) return "image";
  if (mime.find("html") != std::string::npos) return "html";
  if (mime.find("javascript") != std::string::npos) return "script";
  if (mime == "text/css") return "css";
  if (mime.find("xml") != std::string::npos) return "xml";
  if (mime.rfind("text/", 0) == 0) return "text";
  if (mime.rfind("font/", 0) == 0) return "font";
  if (mime.rfind("video/", 0) == 0 || mime.rfind("audio/", 0) == 0) return "media";
  return "other";
}

Json headerJson(const HeaderList& headers) {
  Json out = Json::object();
  for (const auto& [name, value] : headers) {
    auto& list = out[name];
    if (list.is_null()) list = Json::array();
    list.push_back(value);
  }
  return out;
}

Json summaryJson(const CapturedExchange& e) {
  Json kinds = Json::array();
  for (const auto& a : e.actions)
    if (std::find(kinds.begin(), kinds.end(), a.kind) == kinds.end()) kinds.push_back(a.kind);
  const std::string mime = mimeOf(e.responseHeader);
  Json out = {{"id", e.id},
              {"start", iso8601(e.start)},
              {"pending", e.pending},
              {"duration", e.duration},
              {"method", e.method},
              {"url", e.url},
              {"status", e.status},
              {"request-size", e.requestSize},
              {"response-size", e.responseSize},
              {"error", e.error},
              {"host", e.host},
              {"path", e.path},
              {"content-type", mime},
              {"status-class", e.status >= 100 && e.status <= 999 ? std::to_string(e.status / 100) + "xx" : std::string()},
              {"kind", kindOf(mime)},
              {"rewritten", !e.actions.empty()},
              {"action-kinds", kinds},
              {"answer", e.answer},
              {"connection-id", e.connectionId.empty() ? Json() : Json(e.connectionId)},
              {"app", nullptr}};
  if (!e.process.empty() || !e.processPath.empty())
    out["app"] = {{"process", e.process}, {"process-path", e.processPath}, {"uid", e.uid ? Json(*e.uid) : Json()}};
  return out;
}

}  // namespace

std::string headerValue(const HeaderList& headers, std::string_view name) {
  for (const auto& [n, v] : headers)
    if (n.size() == name.size() && lowerCopy(n) == lowerCopy(name)) return v;
  return {};
}

void CaptureStore::configure(const MitmLimits& limits, bool capturing) {
  _limits = limits;
  if (capturing && !_capturing) _since = std::chrono::system_clock::now();
  if (!capturing) _since.reset();
  _capturing = capturing;
  trim();
}

std::shared_ptr<CapturedExchange> CaptureStore::begin() {
  if (!_capturing || _limits.captureEntries <= 0) return nullptr;
  auto e = std::make_shared<CapturedExchange>();
  e->id = _nextId++;
  e->version = ++_version;
  e->start = std::chrono::system_clock::now();
  e->startClock = std::chrono::steady_clock::now();
  _held.push_back(e);
  trim();
  return e;
}

void CaptureStore::changed(CapturedExchange& e) {
  if (!e.dropped) e.version = ++_version;
}

void CaptureStore::addBody(CapturedExchange& e, bool response, std::string_view bytes) {
  if (e.dropped || bytes.empty()) return;
  CapturedBody& body = response ? e.responseBody : e.requestBody;
  const size_t perBody = size_t(std::min(_limits.maxBodySize, _limits.captureBytes));
  const size_t room = perBody > body.bytes.size() ? perBody - body.bytes.size() : 0;
  const size_t take = std::min(room, bytes.size());
  if (take < bytes.size()) body.truncated = true;
  body.bytes.append(bytes.substr(0, take));
  _bodyBytes += take;
  // Room for the new bytes comes from the oldest exchanges.
  while (_bodyBytes > size_t(_limits.captureBytes) && _held.size() > 1 && _held.front().get() != &e) {
    auto& old = *_held.front();
    _bodyBytes -= old.requestBody.bytes.size() + old.responseBody.bytes.size();
    old.dropped = true;
    _held.pop_front();
  }
  if (_bodyBytes > size_t(_limits.captureBytes)) {
    const size_t over = std::min(_bodyBytes - size_t(_limits.captureBytes), body.bytes.size());
    body.bytes.resize(body.bytes.size() - over);
    body.truncated = true;
    _bodyBytes -= over;
  }
}

void CaptureStore::finish(CapturedExchange& e, const std::string& error) {
  e.pending = false;
  if (!error.empty() && e.error.empty()) e.error = error;
  e.duration = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - e.startClock).count();
  changed(e);
}

void CaptureStore::trim() {
  while (!_held.empty() && int64_t(_held.size()) > _limits.captureEntries) {
    auto& old = *_held.front();
    _bodyBytes -= old.requestBody.bytes.size() + old.responseBody.bytes.size();
    old.dropped = true;
    _held.pop_front();
  }
}

const CapturedExchange* CaptureStore::find(int64_t id) const {
  const auto it = std::lower_bound(_held.begin(), _held.end(), id, [](const auto& e, int64_t v) { return e->id < v; });
  return it != _held.end() && (*it)->id == id ? it->get() : nullptr;
}

Json CaptureStore::query(const Json& args) const {
  auto number = [&](const char* key) -> std::optional<int64_t> {
    if (!args.is_object()) return std::nullopt;
    const auto it = args.find(key);
    if (it == args.end() || it->is_null()) return std::nullopt;
    if (!it->is_number()) throw MethodError{std::string(kInvalidArguments), std::string("\"") + key + "\" must be a number", nullptr};
    return it->get<int64_t>();
  };
  const auto before = number("before");
  const auto since = number("since");
  const int64_t limit = std::clamp<int64_t>(number("limit").value_or(64), 1, 1000);
  Json exchanges = Json::array();
  std::optional<int64_t> next;
  int64_t matched = 0;
  for (auto it = _held.rbegin(); it != _held.rend(); ++it) {
    const CapturedExchange& e = **it;
    if (since && int64_t(e.version) <= *since) continue;
    ++matched;
    if (before && e.id >= *before) continue;
    if (int64_t(exchanges.size()) == limit) {
      if (!next) next = exchanges.back()["id"].get<int64_t>();
      continue;
    }
    exchanges.push_back(summaryJson(e));
  }
  return {{"capturing", _capturing},
          {"since", _since ? Json(iso8601(*_since)) : Json()},
          {"version", _version},
          {"oldest", _held.empty() ? 0 : _held.front()->id},
          {"held", _held.size()},
          {"matched", matched},
          {"exchanges", std::move(exchanges)},
          {"next", next ? Json(*next) : Json()},
          {"unmatched", Json::array()}};
}

Json CaptureStore::exchange(int64_t id) const {
  const CapturedExchange* e = find(id);
  if (!e) return nullptr;
  Json actions = Json::array();
  for (const auto& a : e->actions) actions.push_back({{"kind", a.kind}, {"phase", a.phase}, {"detail", a.detail}, {"module", a.module}});
  return {{"id", e->id},
          {"start", iso8601(e->start)},
          {"pending", e->pending},
          {"duration", e->duration},
          {"ttfb", e->ttfb},
          {"method", e->method},
          {"url", e->url},
          {"original-url", e->originalUrl},
          {"proto", e->proto},
          {"status", e->status},
          {"reason", e->reason},
          {"request-size", e->requestSize},
          {"response-size", e->responseSize},
          {"error", e->error},
          {"connection", e->connectionId},
          {"request-header", headerJson(e->requestHeader)},
          {"response-header", headerJson(e->responseHeader)},
          {"actions", std::move(actions)},
          {"route", {{"rule", e->rule}, {"rule-payload", e->rulePayload}, {"chains", e->chains}}}};
}

Json CaptureStore::body(int64_t id, bool response) const {
  const CapturedExchange* e = find(id);
  if (!e) return nullptr;
  const CapturedBody& body = response ? e->responseBody : e->requestBody;
  std::string coding = lowerCopy(headerValue(response ? e->responseHeader : e->requestHeader, "content-encoding"));
  std::string data = body.bytes;
  // gzip and deflate are undone for the reader; a coding left in place (cut short, or one the
  // core does not speak) is named.
  if (!body.truncated && (coding == "gzip" || coding == "x-gzip" || coding == "deflate")) {
    try {
      data = gunzip(body.bytes, size_t(std::max<int64_t>(_limits.maxBodySize, 1)) * 8);
      coding.clear();
    } catch (const HttpError&) {
    }
  }
  if (coding == "identity") coding.clear();
  return {{"data", base64Encode(data)}, {"truncated", body.truncated}, {"encoding", coding}};
}

}  // namespace ovplat::core
