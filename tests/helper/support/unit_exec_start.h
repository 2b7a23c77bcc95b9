#pragma once

// A unit's ExecStart= as systemd turns it into an argument vector for one instance: the
// specifiers %i and %% resolved, words split at blanks, double quotes removed, C escapes undone,
// and "$$" made "$". Anything else (a prefix such as "-", another specifier, a variable)
// is not what the service manager writes, so it is refused.

#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovtest {

// Resolves `marker` followed by one character: doubled it is the marker itself, "%i" is the
// instance; anything else is refused.
inline std::optional<std::string> resolveUnitEscapes(std::string_view text, char marker, std::string_view instance) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != marker) {
      out += text[i];
      continue;
    }
    if (i + 1 == text.size()) return std::nullopt;
    const char next = text[++i];
    if (next == marker) out += marker;
    else if (marker == '%' && next == 'i') out += instance;
    else return std::nullopt;
  }
  return out;
}

inline std::optional<std::vector<std::string>> unitExecStart(std::string_view unit, std::string_view instance) {
  constexpr std::string_view key = "ExecStart=";
  std::string_view line;
  for (size_t start = 0; start < unit.size();) {
    const size_t end = std::min(unit.find('\n', start), unit.size());
    std::string_view candidate = unit.substr(start, end - start);
    if (candidate.starts_with(key)) {
      if (!line.empty()) return std::nullopt;  // one command only
      line = candidate.substr(key.size());
    }
    start = end + 1;
  }
  // The service manager resolves specifiers on the whole line before splitting it.
  auto resolvedLine = resolveUnitEscapes(line, '%', instance);
  if (!resolvedLine) return std::nullopt;
  line = *resolvedLine;
  std::vector<std::string> words;
  size_t i = 0;
  auto hex = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10; };
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) break;
    std::string word;
    bool quoted = false;
    for (; i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t')); ++i) {
      const char c = line[i];
      if (c == '"') {
        quoted = !quoted;
      } else if (c == '\\') {
        if (++i == line.size()) return std::nullopt;
        switch (line[i]) {
          case 'n': word += '\n'; break;
          case 't': word += '\t'; break;
          case '"': word += '"'; break;
          case '\\': word += '\\'; break;
          case 'x':
            if (i + 2 >= line.size() || !std::isxdigit(static_cast<unsigned char>(line[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(line[i + 2]))) {
              return std::nullopt;
            }
            word += static_cast<char>(hex(line[i + 1]) * 16 + hex(line[i + 2]));
            i += 2;
            break;
          default: return std::nullopt;
        }
      } else {
        word += c;
      }
    }
    if (quoted) return std::nullopt;
    // "$$" stands for "$" when the command runs; "$NAME" would be a variable.
    auto resolved = resolveUnitEscapes(word, '$', instance);
    if (!resolved) return std::nullopt;
    words.push_back(*resolved);
  }
  if (words.empty() || !words.front().starts_with('/')) return std::nullopt;
  return words;
}

}  // namespace ovtest
