#include "app/common/yaml_reader.h"

#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <charconv>
#include <cmath>
#include <istream>
#include <limits>
#include <optional>
#include <streambuf>
#include <unordered_set>
#include <vector>

#include "app/common/yaml_fast_reader.h"
#include "app/common/yaml_scalar.h"
#include "app/common/yaml_text.h"
#include "app/common/yaml_writer.h"

namespace ov {

namespace {

// The message may quote bytes of the text (yaml-cpp cuts characters in two, a key may hold NUL):
// it is made valid UTF-8 with every NUL written as \0, so that what() holds all of it and callers
// can carry it in JSON or a QString.
std::string messageText(const std::string& message, int line, int column) {
  const std::string full = line > 0 ? "YAML error at line " + std::to_string(line) + ", column " +
                                          std::to_string(column) + ": " + message
                                    : "YAML error: " + message;
  std::string out;
  for (char c : detail::repairUtf8(full)) {
    if (c == '\0') {
      out += "\\0";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

YamlFormatException::YamlFormatException(const std::string& message, int line, int column)
    : std::runtime_error(messageText(message, line, column)),
      _line(line),
      _column(column) {}

namespace {

using detail::keyTextOf;
using detail::resolveBool;
using detail::resolveFloat;
using detail::resolveInt;
using detail::resolveNull;
using detail::resolvePlain;

constexpr std::string_view kCoreTag = "tag:yaml.org,2002:";
constexpr std::string_view kMergeTag = "tag:yaml.org,2002:merge";

// A read-only stream over the caller's bytes, so that the text is not copied for yaml-cpp.
class ViewBuffer final : public std::streambuf {
 public:
  ViewBuffer(const char* data, size_t size) {
    char* p = const_cast<char*>(data);
    setg(p, p, p + size);
  }
};

// yaml-cpp decodes the escapes \N and \_ to the bare bytes 0x85 and 0xA0, which are not UTF-8.
// The text given to yaml-cpp is valid UTF-8, so a stray 0x85 or 0xA0 can only come from them.
void repairEscapes(std::string& s) {
  if (detail::isValidUtf8(s)) return;
  std::string out;
  out.reserve(s.size() + 8);
  const char* p = s.data();
  const char* end = p + s.size();
  while (p < end) {
    const auto b = static_cast<uint8_t>(*p);
    if (b < 0x80) {
      out += *p++;
      continue;
    }
    const detail::Decoded d = detail::decodeUtf8(p, end);
    if (d.cp >= 0 && (d.cp < 0xD800 || d.cp > 0xDFFF)) {
      out.append(p, static_cast<size_t>(d.len));
      p += d.len;
    } else {
      if (b == 0x85 || b == 0xA0) {
        out += '\xC2';
        out += static_cast<char>(b);
      } else {
        out += "\xEF\xBF\xBD";
      }
      ++p;
    }
  }
  s = std::move(out);
}

struct YamlBudget {
  size_t values;
  size_t textBytes;
};

YamlBudget budgetFor(size_t textSize) {
  return {kYamlBaseValueBudget + kYamlValuesPerTextByte * textSize,
          kYamlBaseTextBudget + kYamlTextBytesPerTextByte * textSize};
}

YamlFormatException errorAt(const YAML::Mark& mark, const std::string& message) {
  if (mark.is_null()) return YamlFormatException(message);
  return YamlFormatException(message, mark.line + 1, mark.column + 1);
}

// Builds the plain value straight from the parser's events, with an explicit stack: nothing here
// recurses, and the depth limit stops yaml-cpp's own recursion early too.
class PlainBuilder final : public YAML::EventHandler {
 public:
  explicit PlainBuilder(YamlBudget budget) : _budget(budget) {}

  Json takeResult() { return std::move(_root); }

  // A second document is refused where it starts, rather than silently dropped.
  void OnDocumentStart(const YAML::Mark& mark) override {
    if (_refuseDocument) throw errorAt(mark, "the text holds more than one document");
  }
  void refuseDocuments() { _refuseDocument = true; }
  void OnDocumentEnd() override {}

  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override { leaf(mark, Json(nullptr), anchor); }

  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    if (anchor >= _anchors.size() || !_anchors[anchor]) {
      throw errorAt(mark, "alias refers to a node that contains it");
    }
    const Anchored& a = *_anchors[anchor];
    count(mark, a.nodes, a.bytes);
    deliver(mark, Json(a.value), a.mergeKey);
  }

  void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                const std::string& value) override {
    // Only a plain "<<" (or one tagged !!merge) is a merge key; a quoted one is a text key.
    const bool mergeKey = value == "<<" && (tag == "?" || tag == kMergeTag);
    leaf(mark, resolveScalar(mark, tag, value), anchor, mergeKey);
  }

  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    open(mark, Json::array(), false, anchor);
  }
  void OnSequenceEnd() override { close(); }

  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    open(mark, Json::object(), true, anchor);
  }
  void OnMapEnd() override { close(); }

 private:
  struct Anchored {
    Json value;
    size_t nodes;
    size_t bytes;
    bool mergeKey;
  };

  struct Frame {
    Json value;
    bool isMap = false;
    YAML::anchor_t anchor = 0;
    size_t nodesAtStart = 0;
    size_t bytesAtStart = 0;
    bool haveKey = false;
    bool keyIsMerge = false;
    std::string key;
    YAML::Mark keyMark;
    YAML::Mark mark;
    std::unordered_set<std::string> keys;
    std::vector<Json> mergeSources;
  };

  Json resolveScalar(const YAML::Mark& mark, const std::string& tag, const std::string& value) {
    if (tag == "?") return resolvePlain(value);
    std::string text = value;
    repairEscapes(text);
    if (tag.size() > kCoreTag.size() && tag.compare(0, kCoreTag.size(), kCoreTag) == 0) {
      const std::string_view kind = std::string_view(tag).substr(kCoreTag.size());
      std::optional<Json> v;
      if (kind == "null") {
        v = resolveNull(text);
      } else if (kind == "bool") {
        v = resolveBool(text);
      } else if (kind == "int") {
        v = resolveInt(text);
        if (v && v->is_string()) v.reset();
      } else if (kind == "float") {
        v = resolveFloat(text);
        if (!v) {
          if (auto i = resolveInt(text); i && i->is_number()) v = Json(i->get<double>());
        }
      } else {
        return Json(std::move(text));
      }
      if (!v) throw errorAt(mark, "\"" + text + "\" is not a valid !!" + std::string(kind));
      return *v;
    }
    // Quoted and block scalars, and scalars with tags of their own, are texts.
    return Json(std::move(text));
  }

  // Every value made counts, and so does every byte of text, copies by aliases and anchors
  // included: an alias of a long text may not multiply memory past the budget.
  void count(const YAML::Mark& mark, size_t nodes, size_t bytes) {
    _nodes += nodes;
    _bytes += bytes;
    if (_nodes > _budget.values) throw errorAt(mark, "document expands to too many values");
    if (_bytes > _budget.textBytes) throw errorAt(mark, "document expands to too much text");
  }

  void leaf(const YAML::Mark& mark, Json v, YAML::anchor_t anchor, bool mergeKey = false) {
    const size_t bytes = v.is_string() ? v.get_ref<const std::string&>().size() : 0;
    count(mark, 1, bytes);
    if (anchor) remember(mark, anchor, v, 1, bytes, mergeKey);
    deliver(mark, std::move(v), mergeKey);
  }

  void open(const YAML::Mark& mark, Json v, bool isMap, YAML::anchor_t anchor) {
    if (static_cast<int>(_stack.size()) >= kYamlMaxDepth) {
      throw errorAt(mark, "nested deeper than " + std::to_string(kYamlMaxDepth) + " levels");
    }
    count(mark, 1, 0);
    Frame& f = _stack.emplace_back();
    f.value = std::move(v);
    f.isMap = isMap;
    f.anchor = anchor;
    f.mark = mark;
    f.nodesAtStart = _nodes - 1;
    f.bytesAtStart = _bytes;
  }

  void close() {
    Frame f = std::move(_stack.back());
    _stack.pop_back();
    if (f.isMap) {
      auto& obj = f.value.get_ref<Json::object_t&>();
      auto mergeFrom = [&](Json& src) {
        for (auto& [k, v] : src.get_ref<Json::object_t&>()) {
          if (f.keys.insert(k).second) obj.Container::emplace_back(k, std::move(v));
        }
      };
      for (Json& src : f.mergeSources) {
        if (src.is_object()) {
          mergeFrom(src);
        } else if (src.is_array()) {
          for (Json& e : src) {
            if (e.is_object()) mergeFrom(e);
          }
        }
      }
    }
    if (f.anchor) remember(f.mark, f.anchor, f.value, _nodes - f.nodesAtStart, _bytes - f.bytesAtStart, false);
    deliver(f.mark, std::move(f.value), false);
  }

  // The anchor keeps its own copy, which counts like one more use.
  void remember(const YAML::Mark& mark, YAML::anchor_t anchor, const Json& v, size_t nodes, size_t bytes,
                bool mergeKey) {
    count(mark, nodes, bytes);
    if (anchor >= _anchors.size()) _anchors.resize(anchor + 1);
    _anchors[anchor] = Anchored{v, nodes, bytes, mergeKey};
  }

  void deliver(const YAML::Mark& mark, Json v, bool mergeKey) {
    if (_stack.empty()) {
      _root = std::move(v);
      return;
    }
    Frame& f = _stack.back();
    if (!f.isMap) {
      f.value.get_ref<Json::array_t&>().push_back(std::move(v));
      return;
    }
    if (!f.haveKey) {
      f.keyIsMerge = mergeKey;
      f.key = keyTextOf(v);
      // A key of another kind becomes a new text of its own.
      if (!v.is_string()) count(mark, 0, f.key.size());
      f.keyMark = mark;
      f.haveKey = true;
      return;
    }
    f.haveKey = false;
    if (f.keyIsMerge) {
      f.mergeSources.push_back(std::move(v));
      return;
    }
    if (!f.keys.insert(f.key).second) throw errorAt(f.keyMark, "duplicate key \"" + f.key + "\"");
    f.value.get_ref<Json::object_t&>().Container::emplace_back(std::move(f.key), std::move(v));
  }

  YamlBudget _budget;
  bool _refuseDocument = false;
  size_t _nodes = 0;
  size_t _bytes = 0;
  std::vector<Frame> _stack;
  std::vector<std::optional<Anchored>> _anchors;
  Json _root;
};

}  // namespace

namespace {

void checkText(std::string_view text) {
  if (text.size() > kYamlMaxTextBytes) {
    throw YamlFormatException("text of " + std::to_string(text.size()) + " bytes is larger than the limit of " +
                              std::to_string(kYamlMaxTextBytes) + " bytes");
  }
  size_t bad = 0;
  if (!detail::isValidUtf8(text, &bad)) {
    throw YamlFormatException("text is not valid UTF-8 (byte " + std::to_string(bad) + ")");
  }
  // YAML allows no NUL in a stream, and NUL bytes would make the text look like UTF-16 or UTF-32.
  if (const size_t nul = text.find('\0'); nul != std::string_view::npos) {
    const auto [line, column] = detail::lineAndColumn(text, nul);
    throw YamlFormatException("text holds a NUL byte", line, column);
  }
}

Json readFull(std::string_view text) {
  ViewBuffer buffer(text.data(), text.size());
  std::istream in(&buffer);
  PlainBuilder builder(budgetFor(text.size()));
  try {
    YAML::Parser parser(in);
    if (!parser.HandleNextDocument(builder)) return Json(nullptr);
    builder.refuseDocuments();
    if (parser.HandleNextDocument(builder)) throw YamlFormatException("the text holds more than one document");
  } catch (const YAML::DeepRecursion& e) {
    throw errorAt(e.mark, "nested deeper than " + std::to_string(kYamlMaxDepth) + " levels");
  } catch (const YAML::Exception& e) {
    throw errorAt(e.mark, e.msg);
  }
  return builder.takeResult();
}

}  // namespace

Json detail::readPlainYamlFull(std::string_view text) {
  checkText(text);
  return readFull(text);
}

Json loadPlainYamlUtf8(std::string_view text) {
  checkText(text);
  if (auto fast = detail::readPlainYamlFast(text)) return std::move(*fast);
  return readFull(text);
}

Json loadPlainYaml(const QString& text) {
  // Not QString::toUtf8, which turns a lone surrogate into "?"; the writer uses U+FFFD.
  return loadPlainYamlUtf8(detail::utf16ToUtf8(text, false));
}

}  // namespace ov
