#pragma once

#include <QString>

#include <stdexcept>
#include <string>
#include <string_view>

#include "app/common/json.h"

namespace ov {

// A YAML text that could not be read: a syntax error, a NUL byte, a second document, a duplicate
// key, or a document beyond the reader's limits. line and column are 1-based, 0 when unknown.
class YamlFormatException : public std::runtime_error {
 public:
  YamlFormatException(const std::string& message, int line = 0, int column = 0);
  int line() const { return _line; }
  int column() const { return _column; }

 private:
  int _line;
  int _column;
};

// Limits of loadPlainYaml, beyond which it refuses the text with a YamlFormatException.
// Nested maps and lists. yaml-cpp stops near 500 levels with a vague message of its own, so ours
// stays below it.
inline constexpr int kYamlMaxDepth = 256;
inline constexpr size_t kYamlMaxTextBytes = 256u << 20;    // UTF-8 bytes of the text
inline constexpr size_t kYamlBaseValueBudget = 1'000'000;   // values, aliases expanded, beyond
inline constexpr size_t kYamlValuesPerTextByte = 4;         //   this many per byte of text
inline constexpr size_t kYamlBaseTextBudget = 64u << 20;    // bytes of texts and keys made,
inline constexpr size_t kYamlTextBytesPerTextByte = 4;      //   aliases expanded, beyond this
                                                            //   many per byte of text

// Reads one YAML document into plain values: maps with text keys in document order (every key
// turned into its text form, merge keys "<<" folded in with the map's own keys first), lists,
// texts, integers, doubles, booleans and null, resolved by the YAML 1.2 core schema. Quoted and
// block scalars stay texts. An empty text (or only comments) gives null.
Json loadPlainYaml(const QString& text);
Json loadPlainYamlUtf8(std::string_view text);

}  // namespace ov
