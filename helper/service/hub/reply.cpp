#include "helper/service/hub/reply.h"

#include <nlohmann/json.hpp>

#include "helper/service/utf8.h"

namespace ovhelper {

std::optional<std::string> Reply::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

std::string jsonString(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Reply jsonReply(unsigned status, std::string serialisedObject) {
  Reply reply;
  reply.status = status;
  reply.headers.emplace_back("content-type", kJsonType);
  reply.body = std::move(serialisedObject);
  return reply;
}

Reply errorReply(unsigned status, std::string_view code, std::string_view message,
                 std::optional<std::int32_t> osError) {
  std::string body = "{\"code\":" + jsonString(code) + ",\"message\":" + jsonString(message);
  if (osError) body += ",\"details\":{\"osError\":" + std::to_string(*osError) + "}";
  body += "}";
  return jsonReply(status, std::move(body));
}

Reply textReply(unsigned status, std::string text) {
  Reply reply;
  reply.status = status;
  reply.headers.emplace_back("content-type", kTextType);
  reply.body = std::move(text);
  return reply;
}

Reply pingReply(const ovplat::Result<std::filesystem::path>& pathOrError) {
  Reply reply = pathOrError ? textReply(200, utf8Lossy(pathOrError->string()))
                            : textReply(409, pathOrError.error().text());
  reply.headers.emplace_back(std::string(kProtocolHeader), std::string(kProtocolVersion));
  return reply;
}

}  // namespace ovhelper
