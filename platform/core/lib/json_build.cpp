#include "platform/core/lib/json_build.h"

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

}  // namespace ovplat::core
