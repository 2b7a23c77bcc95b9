/*
 * Reads a rule set from YAML, plain text or the binary form, checks it, and writes it back as
 * binary or text. readRuleSet is the way in: YAML and text go through rawEntries, which keeps line
 * numbers for error messages, and then through normalise, while binary input goes straight to
 * decodeRuleSet. When the caller gives no behavior, guessBehavior picks one from the raw entries
 * before they are checked. Input that cannot be read ends in a RuleSetError, and no partial set is
 * returned.
 */
#include "platform/core/lib/route/rule_set.h"
#include "platform/core/lib/ascii_text.h"

#include <boost/asio/ip/address.hpp>
#include <yaml-cpp/yaml.h>
#include <zlib.h>

#include <charconv>

#include "platform/core/lib/config/config.h"
#include "platform/core/lib/config/yaml_load.h"

namespace ovplat::core {

namespace {

constexpr std::string_view kMagic = "OVRS";
constexpr uint8_t kVersion = 1;
// The position of a name here is the byte stored in the binary form, so reordering the list
// changes what existing files mean.
constexpr std::string_view kBehaviors[] = {"domain", "ipcidr", "classical"};

bool isDomain(std::string_view s) {
  if (s.empty() || s.find_first_not_of("0123456789.:/") == std::string_view::npos) return false;
  if (s.empty() || s.size() > 253) return false;
  for (const char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == '*' || c == '+'))
      return false;
  return true;
}

bool isCidr(std::string_view s) {
  const size_t slash = s.find('/');
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address(std::string(s.substr(0, slash)), ec);
  if (ec) return false;
  if (slash == std::string_view::npos) return true;
  const std::string_view prefixText = s.substr(slash + 1);
  unsigned prefix = 0;
  const auto [end, err] = std::from_chars(prefixText.data(), prefixText.data() + prefixText.size(), prefix);
  return err == std::errc() && end == prefixText.data() + prefixText.size() && !prefixText.empty() &&
         prefix <= (address.is_v4() ? 32u : 128u);
}

// "TYPE,PAYLOAD[,option]": a rule line without its target.
bool isClassical(std::string_view s) {
  const size_t comma = s.find(',');
  if (comma == 0 || comma == std::string_view::npos || trimWhitespace(s.substr(comma + 1)).empty()) return false;
  for (const char c : s.substr(0, comma))
    if (!(std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '-')) return false;
  return true;
}

// The entry as stored, or empty when it does not fit the behavior.
std::string normalise(std::string_view entry, std::string_view behavior) {
  // An empty result can stand for failure because none of the three checks accepts an empty text.
  entry = trimWhitespace(entry);
  if (behavior == "domain") {
    std::string out = lowerCopy(entry);
    return isDomain(out) ? out : std::string();
  }
  if (behavior == "ipcidr") return isCidr(entry) ? std::string(entry) : std::string();
  return isClassical(entry) ? std::string(entry) : std::string();
}

// Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC 0x02.
void putVarint(std::string& out, uint64_t value) {
  while (value >= 0x80) {
    out += char(uint8_t(value) | 0x80);
    value >>= 7;
  }
  out += char(value);
}

void putU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += char(v >> (8 * i) & 0xff);
}

uint32_t getU32(std::string_view bytes, size_t at) {
  uint32_t v = 0;
  // The cast to uint8_t keeps a byte above 0x7f from being sign-extended over the higher bytes.
  // The caller must make sure that four bytes can be read from `at`.
  for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
  return v;
}

uint32_t crc(std::string_view bytes) {
  return uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

}  // namespace

bool knownBehavior(std::string_view behavior) {
  return behavior == "domain" || behavior == "ipcidr" || behavior == "classical";
}

bool knownFormat(std::string_view format) { return format == "yaml" || format == "text" || format == "mrs"; }

namespace {

struct RawEntry {
  std::string text;
  size_t line;
};

std::vector<RawEntry> rawEntries(std::string_view bytes, std::string_view format) {
  std::vector<RawEntry> out;
  if (format == "yaml") {
    YAML::Node root;
    try {
      root = loadYaml(bytes);
    } catch (const ConfigError& e) {
      throw RuleSetError(e.what());
    }
    const YAML::Node payload = root.IsMap() ? root["payload"] : YAML::Node();
    if (!payload || !payload.IsSequence()) throw RuleSetError("the rule set has no \"payload\" list");
    for (const auto& item : payload) {
      if (!item.IsScalar()) throw RuleSetError("line " + std::to_string(item.Mark().line + 1) + ": an entry must be a text");
      out.push_back({std::string(trimWhitespace(item.Scalar())), size_t(item.Mark().line + 1)});
    }
    return out;
  }
  if (format != "text") throw RuleSetError("unknown format \"" + std::string(format) + "\"");
  size_t line = 0, start = 0;
  while (start <= bytes.size()) {
    // With no newline left, end is the size and start then moves past it, which ends the loop.
    // Blank and comment lines still count, so error messages give the line of the source.
    const size_t end = std::min(bytes.find('\n', start), bytes.size());
    const std::string_view text = trimWhitespace(bytes.substr(start, end - start));
    ++line;
    if (!text.empty() && text.front() != '#') out.push_back({std::string(text), line});
    start = end + 1;
  }
  return out;
}

}  // namespace

RuleSet readRuleSet(std::string_view bytes, std::string_view format, std::string_view behavior) {
  if (!behavior.empty() && !knownBehavior(behavior)) throw RuleSetError("unknown behavior \"" + std::string(behavior) + "\"");
  if (format == "mrs") {
    RuleSet set = decodeRuleSet(bytes);
    if (!behavior.empty() && set.behavior != behavior)
      throw RuleSetError("the rule set is of behavior " + set.behavior + ", not " + std::string(behavior));
    return set;
  }
  const std::vector<RawEntry> raw = rawEntries(bytes, format);
  RuleSet set;
  if (behavior.empty()) {
    std::vector<std::string> texts;
    for (const auto& e : raw) texts.push_back(e.text);
    set.behavior = guessBehavior(texts);
  } else {
    set.behavior = std::string(behavior);
  }
  set.entries.reserve(raw.size());
  for (const auto& e : raw) {
    std::string normal = normalise(e.text, set.behavior);
    if (normal.empty())
      throw RuleSetError("line " + std::to_string(e.line) + ": \"" + e.text.substr(0, 64) + "\" is no " + set.behavior + " entry");
    set.entries.push_back(std::move(normal));
  }
  return set;
}

std::string sniffRuleSetFormat(std::string_view bytes) {
  if (bytes.substr(0, kMagic.size()) == kMagic) return "mrs";
  for (size_t at = 0; at < bytes.size();) {
    const size_t end = std::min(bytes.find('\n', at), bytes.size());
    const std::string_view line = trimWhitespace(bytes.substr(at, end - at));
    // Lines before this one are passed over, so comments or other keys may come first.
    if (line.substr(0, 8) == "payload:") return "yaml";
    at = end + 1;
  }
  return "text";
}

std::string guessBehavior(const std::vector<std::string>& entries) {
  if (entries.empty()) return "classical";
  bool domains = true, cidrs = true;
  for (const auto& e : entries) {
    domains = domains && isDomain(e) && e.find(',') == std::string::npos && !isCidr(e);
    cidrs = cidrs && isCidr(e);
    if (!domains && !cidrs) return "classical";
  }
  return cidrs ? "ipcidr" : "domain";
}

std::string encodeRuleSet(const RuleSet& set) {
  std::string out(kMagic);
  out += char(kVersion);
  // A behavior that is not in the list is written as 2, classical.
  uint8_t behavior = 2;
  for (uint8_t i = 0; i < 3; ++i)
    if (kBehaviors[i] == set.behavior) behavior = i;
  out += char(behavior);
  // The two reserved bytes put the count at offset 8, where decodeRuleSet reads it.
  out += std::string(2, '\0');
  putU32(out, uint32_t(set.entries.size()));
  for (const auto& e : set.entries) {
    putVarint(out, e.size());
    out += e;
  }
  // The checksum is computed before putU32 appends it, so it covers everything ahead of itself.
  putU32(out, crc(out));
  return out;
}

RuleSet decodeRuleSet(std::string_view bytes) {
  constexpr size_t header = 12;
  // The length is checked first, since the fixed offsets read below need a full header and
  // checksum.
  if (bytes.size() < header + 4 || bytes.substr(0, kMagic.size()) != kMagic) throw RuleSetError("not a compiled rule set");
  if (uint8_t(bytes[4]) != kVersion) throw RuleSetError("compiled rule set version " + std::to_string(uint8_t(bytes[4])) + " is not known");
  if (getU32(bytes, bytes.size() - 4) != crc(bytes.substr(0, bytes.size() - 4))) throw RuleSetError("the compiled rule set is damaged");
  const uint8_t behavior = uint8_t(bytes[5]);
  if (behavior > 2) throw RuleSetError("the compiled rule set names an unknown behavior");
  RuleSet set;
  set.behavior = std::string(kBehaviors[behavior]);
  const uint32_t count = getU32(bytes, 8);
  const std::string_view body = bytes.substr(header, bytes.size() - header - 4);
  // Every entry takes at least one byte: a count above that is damage, not a reason to reserve.
  if (count > body.size()) throw RuleSetError("the compiled rule set is damaged");
  set.entries.reserve(count);
  size_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t length = 0;
    for (int shift = 0;; shift += 7) {
      // A length takes at most five bytes, with shifts 0 to 28; that is 35 bits, which fit the
      // 64-bit variable.
      if (at >= body.size() || shift > 28) throw RuleSetError("the compiled rule set is damaged");
      const uint8_t b = uint8_t(body[at++]);
      length |= uint64_t(b & 0x7f) << shift;
      if (!(b & 0x80)) break;
    }
    // Comparing with what remains, instead of adding length to at, cannot overflow.
    if (length > body.size() - at) throw RuleSetError("the compiled rule set is damaged");
    set.entries.emplace_back(body.substr(at, length));
    at += length;
  }
  if (at != body.size()) throw RuleSetError("the compiled rule set is damaged");
  return set;
}

std::string dumpRuleSet(const RuleSet& set) {
  // Reading the text form skips this line as a comment, so the behavior has to be passed to
  // readRuleSet or guessed again.
  std::string out = "# behavior: " + set.behavior + "\n";
  for (const auto& e : set.entries) out += e + "\n";
  return out;
}

}  // namespace ovplat::core
