#pragma once

// Large JSON objects built in linear time. The protocol's objects keep their members' order
// (ordered_json), and its own insert searches the members for an equal key first: building an
// object of n members that way costs n² comparisons.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/core/lib/control/methods.h"

namespace ovplat::core {

// Appends a member without looking for an equal key: for keys the caller knows are unique.
void appendMember(Json& object, std::string key, Json value);

// Members in order; a repeated key keeps its first place and takes the last value, as assigning
// each in turn would. Past a few members the keys are looked up in a hash table.
class JsonObjectBuilder {
public:
  void set(std::string key, Json value);
  Json take() { return std::move(_object); }

private:
  Json _object = Json::object();
  std::unordered_map<std::string, size_t> _at;  // filled once the object is past kSearched members
  static constexpr size_t kSearched = 16;
};

// JSON text written as it goes, for replies too large to build as a tree first; the same bytes
// as dumping the equal tree compactly (invalid UTF-8 replaced, as the core's frames do).
class JsonText {
public:
  explicit JsonText(std::string& out) : _out(out) {}
  JsonText& raw(std::string_view text) {
    _out += text;
    return *this;
  }
  JsonText& string(std::string_view text);
  // `"key":`
  JsonText& key(std::string_view name) {
    string(name);
    _out += ':';
    return *this;
  }
  JsonText& number(int64_t value);
  JsonText& boolean(bool value) { return raw(value ? "true" : "false"); }

private:
  std::string& _out;
};

}  // namespace ovplat::core
