#include "platform/core/lib/config/yaml_load.h"

#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/eventhandler.h>

#include <algorithm>
#include <istream>
#include <streambuf>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/lib/config/config.h"
#include "platform/core/lib/json_build.h"

namespace ovplat::core {

namespace {

std::string lineOf(const YAML::Mark& mark) {
  return mark.is_null() ? std::string() : " (line " + std::to_string(mark.line + 1) + ")";
}

// Reads a text in place: the parser takes a stream, and a profile is not copied for it.
class ViewBuffer final : public std::streambuf {
public:
  explicit ViewBuffer(std::string_view text) {
    char* begin = const_cast<char*>(text.data());  // only ever read
    setg(begin, begin, begin + text.size());
  }
};

// The size of a node as a walk that copies aliases sees it.
struct Extent {
  uint64_t nodes = 0;
  uint64_t bytes = 0;   // scalar bytes
  unsigned height = 0;  // levels, the node's own included
  bool collection = false;
};

std::string utf8Safe(const std::string& text);

// Sizes the tree from the parser's events without building it. An anchor's extent is known
// once its node ends; an alias met before that lies inside its own anchor.
class Scan final : public YAML::EventHandler {
public:
  void OnDocumentStart(const YAML::Mark& mark) override {
    if (++_documents > 1) throw ConfigError("a second YAML document begins" + lineOf(mark) + "; only one document is read");
  }
  void OnDocumentEnd() override {
    if (!_keyError.empty()) throw ConfigError(_keyError);
  }

  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override { leaf(mark, anchor, 0); }
  void OnScalar(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor, const std::string& value) override {
    if (!isUtf8(value)) throw ConfigError("a text is not valid UTF-8" + lineOf(mark));
    leaf(mark, anchor, value.size());
  }
  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    // The name is the input's own bytes; a refusal's text travels as JSON.
    const auto alias = [&] { return "alias *" + utf8Safe(_names[anchor]); };
    const auto it = _anchors.find(anchor);
    if (it == _anchors.end()) throw ConfigError(alias() + " lies inside the node it stands for" + lineOf(mark));
    const Extent e = it->second;
    _copiedNodes += e.nodes;
    _copiedBytes += e.bytes;
    const auto where = [&] { return " (" + alias() + ", line " + std::to_string(mark.line + 1) + ")"; };
    if (_copiedNodes > kMaxAliasNodes) throw ConfigError("the aliases copy more than " + std::to_string(kMaxAliasNodes) + " nodes" + where());
    if (_copiedBytes > kMaxAliasBytes) throw ConfigError("the aliases copy more than " + std::to_string(kMaxAliasBytes) + " bytes of text" + where());
    admit(mark, e);
    attach(e);
  }

  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor, YAML::EmitterStyle::value) override {
    open(mark, anchor, false);
  }
  void OnSequenceEnd() override { close(); }
  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor, YAML::EmitterStyle::value) override {
    open(mark, anchor, true);
  }
  void OnMapEnd() override { close(); }
  // Comes just before the event of the node it names.
  void OnAnchor(const YAML::Mark&, const std::string& name) override { _pendingName = name; }

private:
  struct Open {
    Extent extent;
    YAML::anchor_t anchor;
    bool map;
    uint64_t children = 0;  // in a mapping keys and values alternate, a key first
  };

  void name(YAML::anchor_t anchor) {
    if (anchor != YAML::NullAnchor) _names[anchor] = std::move(_pendingName);
    _pendingName.clear();
  }

  // A node begins below the open ones.
  void admit(const YAML::Mark& mark, const Extent& e) {
    if (!_open.empty()) {
      Open& parent = _open.back();
      // Said when the document ends: an unclosed "[[[" reads as keys of that kind, and its own
      // fault (too deep, never closed) is the one to name.
      if (parent.map && parent.children % 2 == 0 && e.collection && _keyError.empty())
        _keyError = "a mapping key must be a text, not a list or a mapping" + lineOf(mark);
      ++parent.children;
    }
    if (_open.size() + e.height > kMaxYamlDepth)
      throw ConfigError("the YAML nests deeper than " + std::to_string(kMaxYamlDepth) + " levels" + lineOf(mark));
    _nodes += e.nodes;
    if (_nodes > kMaxYamlNodes) throw ConfigError("the YAML holds more than " + std::to_string(kMaxYamlNodes) + " nodes" + lineOf(mark));
  }

  void attach(const Extent& e) {
    if (_open.empty()) return;
    Extent& parent = _open.back().extent;
    parent.nodes += e.nodes;
    parent.bytes += e.bytes;
    parent.height = std::max(parent.height, e.height + 1);
  }

  void leaf(const YAML::Mark& mark, YAML::anchor_t anchor, size_t bytes) {
    name(anchor);
    const Extent e{1, bytes, 1, false};
    admit(mark, e);
    if (anchor != YAML::NullAnchor) _anchors[anchor] = e;
    attach(e);
  }

  void open(const YAML::Mark& mark, YAML::anchor_t anchor, bool map) {
    name(anchor);
    const Extent e{1, 0, 1, true};
    admit(mark, e);
    _open.push_back({e, anchor, map});
  }

  void close() {
    const Open done = _open.back();
    _open.pop_back();
    if (done.anchor != YAML::NullAnchor) _anchors[done.anchor] = done.extent;
    attach(done.extent);
  }

  int _documents = 0;
  std::vector<Open> _open;
  std::unordered_map<YAML::anchor_t, Extent> _anchors;  // those whose node has ended
  std::unordered_map<YAML::anchor_t, std::string> _names;
  std::string _pendingName;
  std::string _keyError;  // the first key that is a list or a mapping
  uint64_t _nodes = 0, _copiedNodes = 0, _copiedBytes = 0;
};

// The length of the UTF-8 sequence at `i`; 0 when it is malformed (overlong, a surrogate, past
// U+10FFFF, cut short).
size_t utf8Sequence(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(i);
  if (c < 0x80) return 1;
  size_t length;
  uint32_t point;
  if (c >= 0xC2 && c <= 0xDF) length = 2, point = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) length = 3, point = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4) length = 4, point = c & 0x07;
  else return 0;
  if (text.size() - i < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    point = point << 6 | (byte(i + k) & 0x3F);
  }
  if ((length == 3 && point < 0x800) || (length == 4 && (point < 0x10000 || point > 0x10FFFF)) || (point >= 0xD800 && point <= 0xDFFF))
    return 0;
  return length;
}

// The parser quotes input bytes in some of its messages; a refusal's text travels as JSON.
std::string utf8Safe(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const size_t n = utf8Sequence(text, i);
    out.append(n == 0 ? "?" : text.substr(i, n));
    i += n == 0 ? 1 : n;
  }
  return out;
}

ConfigError parserError(const YAML::Exception& e) {
  if (dynamic_cast<const YAML::DeepRecursion*>(&e))
    return ConfigError("the YAML nests deeper than " + std::to_string(kMaxYamlDepth) + " levels" + lineOf(e.mark));
  const std::string where = e.mark.is_null() ? std::string()
                                             : " (line " + std::to_string(e.mark.line + 1) + ", column " + std::to_string(e.mark.column + 1) + ")";
  return ConfigError(utf8Safe(e.msg) + where);
}

Json scalarToJson(const YAML::Node& node) {
  const std::string& s = node.Scalar();
  if (node.Tag() == "!") return s;  // quoted: always text
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return nullptr;
  if (s == "true" || s == "True" || s == "TRUE") return true;
  if (s == "false" || s == "False" || s == "FALSE") return false;
  size_t used = 0;
  try {
    const long long i = std::stoll(s, &used, 0);
    if (used == s.size() && s.find_first_of(".eE") == std::string::npos) return i;
  } catch (const std::exception&) {
  }
  try {
    const double d = std::stod(s, &used);
    if (used == s.size() && s.find_first_of("0123456789") != std::string::npos && s.find_first_of("xX") == std::string::npos) return d;
  } catch (const std::exception&) {
  }
  return s;
}

class ToJson {
public:
  Json convert(const YAML::Node& node, unsigned depth) {
    if (depth > kMaxYamlDepth) throw ConfigError("the YAML nests deeper than " + std::to_string(kMaxYamlDepth) + " levels" + lineOf(node.Mark()));
    if (++_nodes > kMaxYamlNodes) throw ConfigError("the YAML holds more than " + std::to_string(kMaxYamlNodes) + " nodes" + lineOf(node.Mark()));
    switch (node.Type()) {
      case YAML::NodeType::Map: {
        JsonObjectBuilder out;
        for (const auto& entry : node) {
          std::string key;
          if (entry.first.IsScalar()) key = entry.first.Scalar();
          else if (entry.first.IsNull()) key = "null";
          else throw ConfigError("a mapping key must be a text, not a list or a mapping" + lineOf(entry.first.Mark()));
          out.set(std::move(key), convert(entry.second, depth + 1));
        }
        return out.take();
      }
      case YAML::NodeType::Sequence: {
        Json out = Json::array();
        for (const auto& item : node) out.push_back(convert(item, depth + 1));
        return out;
      }
      case YAML::NodeType::Scalar: return scalarToJson(node);
      default: return nullptr;
    }
  }

private:
  uint64_t _nodes = 0;
};

// Whether a text may be built at once and checked after: no anchor or alias can be in it (no
// '&' or '*' anywhere), so its graph is a tree no larger than its text; no line begins a
// document marker, so it holds one document; and it is UTF-8 throughout. Any other text is
// scanned first.
bool plainText(std::string_view text) {
  if (text.find_first_of("&*") != std::string_view::npos || !isUtf8(text)) return false;
  for (size_t line = 0; line < text.size();) {
    const std::string_view rest = text.substr(line);
    if (rest.starts_with("---") || rest.starts_with("...")) return false;
    const size_t end = text.find('\n', line);
    if (end == std::string_view::npos) break;
    line = end + 1;
  }
  return true;
}

// The scan's limits on a tree: nesting, nodes (keys included), keys that are texts, and texts
// that are UTF-8 (an escape can make one that is not). False where the scan must name what is
// wrong.
bool withinLimits(const YAML::Node& node, unsigned depth, uint64_t& nodes) {
  if (depth > kMaxYamlDepth || ++nodes > kMaxYamlNodes) return false;
  if (node.IsScalar()) return isUtf8(node.Scalar());
  if (node.IsSequence()) {
    for (const auto& item : node)
      if (!withinLimits(item, depth + 1, nodes)) return false;
  } else if (node.IsMap()) {
    for (const auto& entry : node)
      if (entry.first.IsMap() || entry.first.IsSequence() || !withinLimits(entry.first, depth + 1, nodes) ||
          !withinLimits(entry.second, depth + 1, nodes))
        return false;
  }
  return true;
}

}  // namespace

bool isUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t n = utf8Sequence(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

YAML::Node loadYaml(std::string_view text) {
  if (text.size() > kMaxYamlBytes)
    throw ConfigError("the YAML text is " + std::to_string(text.size()) + " bytes; at most " + std::to_string(kMaxYamlBytes) + " are read");
  // The short way parses once; a text it does not take, or a tree past a limit, goes the long
  // way, whose scan names the fault.
  if (plainText(text)) {
    try {
      ViewBuffer buffer(text);
      std::istream in(&buffer);
      YAML::Node root = YAML::Load(in);
      uint64_t nodes = 0;
      if (withinLimits(root, 1, nodes)) return root;
    } catch (const YAML::Exception&) {
    }
  }
  try {
    {
      ViewBuffer buffer(text);
      std::istream in(&buffer);
      YAML::Parser parser(in);
      Scan scan;
      // The scan refuses a second document as it begins.
      if (parser.HandleNextDocument(scan)) parser.HandleNextDocument(scan);
    }
    ViewBuffer buffer(text);
    std::istream in(&buffer);
    return YAML::Load(in);
  } catch (const YAML::Exception& e) {
    throw parserError(e);
  }
}

Json yamlToJson(const YAML::Node& node) { return ToJson().convert(node, 1); }

}  // namespace ovplat::core
