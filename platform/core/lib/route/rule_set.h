#pragma once

// Rule sets: lists of domains, of address ranges, or of classical rule lines, written as YAML
// ({"payload": [...]}), as text (one entry a line, "#" comments) or in the core's binary form,
// which "ruleSet.compile" writes beside its source and "ruleSet.dump" reads back.
//
// The binary form, all integers little-endian:
//   "OVRS"                    4 bytes, magic
//   version                   1 byte, 1
//   behavior                  1 byte: 0 domain, 1 ipcidr, 2 classical
//   reserved                  2 bytes, 0
//   count                     4 bytes: number of entries
//   count entries             each: its length as an unsigned LEB128 varint, then its UTF-8 bytes
//   checksum                  4 bytes: CRC-32 (zlib's) of every byte before it
// Entries are stored normalised (trimmed; domains in lower case) and in source order.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ovplat::core {

// A rule set that cannot be read: the text says why.
class RuleSetError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct RuleSet {
  std::string behavior = "classical";  // "domain", "ipcidr" or "classical"
  std::vector<std::string> entries;
};

bool knownBehavior(std::string_view behavior);
bool knownFormat(std::string_view format);  // "yaml", "text", "mrs"

// Reads `bytes` in `format` as a rule set of `behavior` (empty: the one that fits every entry,
// see guessBehavior); every entry is checked against the behavior ("line N: why" on the first
// bad one). Throws RuleSetError.
RuleSet readRuleSet(std::string_view bytes, std::string_view format, std::string_view behavior);
// The format a file's bytes are in: "mrs" for the binary form, "yaml" for a mapping with
// "payload", else "text".
std::string sniffRuleSetFormat(std::string_view bytes);
// The behavior that fits every entry: domain when all are domains, ipcidr when all are
// address ranges, else classical.
std::string guessBehavior(const std::vector<std::string>& entries);

std::string encodeRuleSet(const RuleSet& set);
RuleSet decodeRuleSet(std::string_view bytes);  // throws RuleSetError
// The text form of a rule set: the behavior as a comment line, then one entry a line.
std::string dumpRuleSet(const RuleSet& set);

}  // namespace ovplat::core
