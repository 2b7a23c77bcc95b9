#include "helper/service/hub/helper_routes.h"

#include <charconv>
#include <exception>

namespace ovhelper {

namespace {

struct Route {
  RouteId id;
  std::string_view name;
};

constexpr Route kRoutes[] = {
    {RouteId::Ping, "ping"}, {RouteId::Start, "start"}, {RouteId::Stop, "stop"}, {RouteId::Logs, "logs"}};

// The path and the query of a request target; an absolute-form target loses its scheme and
// authority.
std::pair<std::string_view, std::string_view> splitTarget(std::string_view target) {
  if (!target.starts_with('/')) {
    size_t scheme = target.find("://");
    if (scheme != std::string_view::npos) {
      size_t path = target.find('/', scheme + 3);
      size_t query = target.find('?', scheme + 3);
      if (path == std::string_view::npos || (query != std::string_view::npos && query < path)) {
        target = query == std::string_view::npos ? "/" : target.substr(query);
      } else {
        target = target.substr(path);
      }
    }
  }
  size_t question = target.find('?');
  if (question == std::string_view::npos) return {target, {}};
  return {target.substr(0, question), target.substr(question + 1)};
}

bool pathMatches(std::string_view path, std::string_view name) {
  if (!path.starts_with('/')) return false;
  path.remove_prefix(1);
  if (!path.starts_with(name)) return false;
  path.remove_prefix(name.size());
  return path.empty() || path == "/";
}

std::string failureText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "the task ended by an unknown failure";
  }
}

}  // namespace

std::optional<std::string_view> RequestHead::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return std::string_view(value);
  }
  return std::nullopt;
}

Reply refusalReply(Refusal refusal) {
  switch (refusal) {
    case Refusal::NotFound:
      return errorReply(404, "notFound", "Helper endpoint not found");
    case Refusal::ForbiddenClient: {
      Reply reply = errorReply(403, "invalidRequest", "browser origins and non-local hosts are not allowed");
      reply.headers.emplace_back("connection", "close");
      reply.closeConnection = true;
      return reply;
    }
    case Refusal::InvalidQuery: {
      Reply reply = errorReply(400, "invalidRequest", "invalid ping query");
      reply.headers.emplace_back(std::string(kProtocolHeader), std::string(kProtocolVersion));
      return reply;
    }
    case Refusal::InvalidJsonBody:
      return errorReply(400, "invalidRequest", "invalid JSON request body");
    case Refusal::BodyTooLarge: {
      Reply reply = errorReply(413, "invalidRequest", "request body exceeds 4096 bytes");
      reply.headers.emplace_back("connection", "close");
      reply.closeConnection = true;
      return reply;
    }
    case Refusal::BodyLengthRequired:
      return errorReply(411, "invalidRequest", "request body length is required");
    case Refusal::InvalidHeader:
      return errorReply(400, "invalidRequest", "invalid request header");
    case Refusal::MethodNotAllowed:
      return errorReply(405, "invalidRequest", "Helper endpoint does not accept this method");
    case Refusal::Unhandled:
      break;
  }
  return errorReply(500, "internalError", "unhandled Helper request rejection");
}

HelperRoutes::HelperRoutes(CoreOperations& core, HelperLog& log) : _core(core), _log(log) {}

std::variant<Reply, Dispatch, BodyNeeded> HelperRoutes::onHead(const RequestHead& head) const {
  // The client guard comes before any route.
  auto host = head.header("host");
  auto origin = head.header("origin");
  if ((host && !isVisibleAscii(*host)) || (origin && !isVisibleAscii(*origin))) {
    return refusalReply(Refusal::InvalidHeader);
  }
  if ((host && !isAllowedHost(*host)) || origin) return refusalReply(Refusal::ForbiddenClient);

  auto [path, query] = splitTarget(head.target);
  const Route* matched = nullptr;
  for (const Route& route : kRoutes) {
    if (pathMatches(path, route.name)) {
      matched = &route;
      break;
    }
  }
  if (!matched) return refusalReply(Refusal::NotFound);

  switch (matched->id) {
    case RouteId::Ping: {
      if (head.method != "GET") return refusalReply(Refusal::MethodNotAllowed);
      auto digest = decodePingQuery(query);
      if (!digest) return refusalReply(Refusal::InvalidQuery);
      Dispatch dispatch;
      dispatch.route = RouteId::Ping;
      dispatch.coreSha256 = std::move(*digest);
      return dispatch;
    }
    case RouteId::Logs: {
      if (head.method != "GET") return refusalReply(Refusal::MethodNotAllowed);
      return Dispatch{};
    }
    case RouteId::Start:
    case RouteId::Stop: {
      if (head.method != "POST") return refusalReply(Refusal::MethodNotAllowed);
      auto length = head.header("content-length");
      if (!length) return refusalReply(Refusal::BodyLengthRequired);
      std::uint64_t declared = 0;
      auto [end, ec] = std::from_chars(length->data(), length->data() + length->size(), declared);
      if (ec == std::errc::result_out_of_range) return refusalReply(Refusal::BodyTooLarge);
      if (ec != std::errc() || end != length->data() + length->size() || length->empty()) {
        return refusalReply(Refusal::BodyLengthRequired);
      }
      if (declared > kMaxRequestBody) return refusalReply(Refusal::BodyTooLarge);
      if (auto type = head.header("content-type"); type && !isJsonMediaType(*type)) {
        return refusalReply(Refusal::Unhandled);
      }
      return BodyNeeded{matched->id};
    }
  }
  return refusalReply(Refusal::NotFound);
}

std::variant<Reply, Dispatch> HelperRoutes::onBody(RouteId route, std::string_view body) const {
  Dispatch dispatch;
  dispatch.route = route;
  if (route == RouteId::Start) {
    auto params = decodeStartParams(body);
    if (!params) return refusalReply(Refusal::InvalidJsonBody);
    dispatch.start = std::move(*params);
    return dispatch;
  }
  if (route == RouteId::Stop) {
    auto params = decodeStopParams(body);
    if (!params) return refusalReply(Refusal::InvalidJsonBody);
    dispatch.stop = std::move(*params);
    return dispatch;
  }
  return refusalReply(Refusal::Unhandled);
}

Reply HelperRoutes::run(const Dispatch& dispatch) const {
  try {
    switch (dispatch.route) {
      case RouteId::Ping: return _core.pingCore(dispatch.coreSha256);
      case RouteId::Start: return _core.startManagedCore(dispatch.start);
      case RouteId::Stop: return _core.stopManagedCore(dispatch.stop);
      case RouteId::Logs: return logsReply();
    }
  } catch (...) {
    std::string text = failureText(std::current_exception());
    switch (dispatch.route) {
      case RouteId::Ping:
        return pingReply(ovplat::Error("Helper ping task failed: " + text));
      case RouteId::Start:
        return errorReply(500, "internalError", "Core start task failed: " + text);
      case RouteId::Stop:
        return errorReply(500, "internalError", "Core stop task failed: " + text);
      case RouteId::Logs:
        break;
    }
  }
  return refusalReply(Refusal::Unhandled);
}

Reply HelperRoutes::logsReply() const {
  Reply reply = textReply(200, _log.joined());
  reply.headers.emplace_back("cache-control", "no-store");
  return reply;
}

Reply HelperRoutes::handle(const RequestHead& head, std::string_view body) const {
  auto decision = onHead(head);
  if (auto* reply = std::get_if<Reply>(&decision)) return std::move(*reply);
  if (auto* dispatch = std::get_if<Dispatch>(&decision)) return run(*dispatch);
  auto after = onBody(std::get<BodyNeeded>(decision).route, body);
  if (auto* reply = std::get_if<Reply>(&after)) return std::move(*reply);
  return run(std::get<Dispatch>(after));
}

}  // namespace ovhelper
