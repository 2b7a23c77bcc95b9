#include "platform/core/lib/json_build.h"

#include <charconv>

namespace ovplat::core {

void appendMember(Json& object, std::string key, Json value) {
  if (object.is_null()) object = Json::object();
  std::vector<Json::object_t::value_type>& members = object.get_ref<Json::object_t&>();
  members.emplace_back(std::move(key), std::move(value));
}

void JsonObjectBuilder::set(std::string key, Json value) {
  // The members' vector itself: its own operator[] takes a key.
  auto& object = _object.get_ref<Json::object_t&>();
  std::vector<Json::object_t::value_type>& members = object;
  if (_at.empty() && members.size() < kSearched) {
    for (auto& member : members)
      if (member.first == key) {
        member.second = std::move(value);
        return;
      }
    members.emplace_back(std::move(key), std::move(value));
    return;
  }
  if (_at.empty())
    for (size_t i = 0; i < members.size(); ++i) _at.emplace(members[i].first, i);
  const auto [it, added] = _at.try_emplace(key, members.size());
  if (!added) {
    members[it->second].second = std::move(value);
    return;
  }
  members.emplace_back(std::move(key), std::move(value));
}

JsonText& JsonText::string(std::string_view text) {
  bool plain = true;
  for (const char c : text)
    if (c < 0x20 || c == '"' || c == '\\' || c == 0x7f || (static_cast<unsigned char>(c) & 0x80)) {
      plain = false;
      break;
    }
  if (plain) {
    _out += '"';
    _out += text;
    _out += '"';
  } else {
    // Escapes and UTF-8 checks as the tree's own dump makes them.
    _out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  return *this;
}

JsonText& JsonText::number(int64_t value) {
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  _out.append(digits, end);
  return *this;
}

}  // namespace ovplat::core
