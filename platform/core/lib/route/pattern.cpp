#include "platform/core/lib/route/pattern.h"

#include <re2/re2.h>

#include <cctype>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace ovplat::core {

namespace {

constexpr size_t npos = std::string_view::npos;

bool isQuantifier(char c) { return c == '*' || c == '+' || c == '?' || c == '{'; }

// One past the ']' of the class that starts at `at` ('['); npos when it is not closed.
size_t classEnd(std::string_view p, size_t at) {
  size_t i = at + 1;
  if (i < p.size() && p[i] == '^') ++i;
  if (i < p.size() && p[i] == ']') ++i;  // a leading ']' is literal
  while (i < p.size()) {
    if (p[i] == '\\') {
      i += 2;
    } else if (p.substr(i, 2) == "[:") {
      const size_t close = p.find(":]", i + 2);
      i = close == npos ? i + 1 : close + 2;
    } else if (p[i] == ']') {
      return i + 1;
    } else {
      ++i;
    }
  }
  return npos;
}

// One character of the pattern: a literal (all bytes of a UTF-8 sequence), an escape that
// stands for one character or class of them, or a class. Its complement as a class, or none when
// the atom at `at` is none of these (then the lookaround it stands in is not taken).
struct Atom {
  size_t size = 0;
  std::string complement;
};

std::optional<Atom> atomAt(std::string_view p, size_t at) {
  if (at >= p.size()) return std::nullopt;
  const char c = p[at];
  if (c == '[') {
    const size_t end = classEnd(p, at);
    if (end == npos) return std::nullopt;
    const std::string_view body = p.substr(at + 1, end - at - 2);
    if (!body.empty() && body.front() == '^') return Atom{end - at, "[" + std::string(body.substr(1)) + "]"};
    return Atom{end - at, "[^" + std::string(body) + "]"};
  }
  if (c == '\\') {
    if (at + 1 >= p.size()) return std::nullopt;
    const char e = p[at + 1];
    static constexpr std::string_view kClasses = "dDwWsS";
    if (kClasses.find(e) != npos) return Atom{2, std::string("\\") + char(std::isupper(static_cast<unsigned char>(e)) ? std::tolower(e) : std::toupper(e))};
    if (std::isalnum(static_cast<unsigned char>(e)) || static_cast<unsigned char>(e) >= 0x80) return std::nullopt;
    return Atom{2, std::string("[^\\") + e + "]"};
  }
  static constexpr std::string_view kSpecial = "^$.|?*+()[]{}";
  if (kSpecial.find(c) != npos) return std::nullopt;
  size_t size = 1;
  if (static_cast<unsigned char>(c) >= 0xc0)
    while (at + size < p.size() && (static_cast<unsigned char>(p[at + size]) & 0xc0) == 0x80) ++size;
  const std::string_view literal = p.substr(at, size);
  const bool escape = literal == "]" || literal == "^" || literal == "-";
  return Atom{size, "[^" + std::string(escape ? "\\" : "") + std::string(literal) + "]"};
}

// A one-character lookaround "(?<!x)", "(?<=x)", "(?!x)" or "(?=x)" at `at`: its length and the
// text that stands for it once it is moved to the edge of an alternative.
struct Lookaround {
  size_t size = 0;
  std::string replacement;
};

std::optional<Lookaround> lookaroundAt(std::string_view p, size_t at, bool behind) {
  const std::string_view open = p.substr(at, behind ? 4 : 3);
  const bool negative = open == (behind ? "(?<!" : "(?!");
  if (!negative && open != (behind ? "(?<=" : "(?=")) return std::nullopt;
  const auto atom = atomAt(p, at + open.size());
  if (!atom) return std::nullopt;
  const size_t close = at + open.size() + atom->size;
  if (close >= p.size() || p[close] != ')') return std::nullopt;
  const std::string_view itself = p.substr(at + open.size(), atom->size);
  std::string replacement;
  if (!negative) replacement = "(?:" + std::string(itself) + ")";
  else if (behind) replacement = "(?:\\A|" + atom->complement + ")";
  else replacement = "(?:" + atom->complement + "|\\z)";
  return Lookaround{close + 1 - at, std::move(replacement)};
}

// "(?i)", "(?-s)": flags only, nothing matched.
size_t flagGroupAt(std::string_view p, size_t at) {
  if (p.substr(at, 2) != "(?") return 0;
  size_t i = at + 2;
  while (i < p.size() && std::string_view("imsU-").find(p[i]) != npos) ++i;
  return i > at + 2 && i < p.size() && p[i] == ')' ? i + 1 - at : 0;
}

// Moves the lookarounds at the edges of the top-level alternatives out of the way: for telling
// whether a text matches anywhere, "(?<!c)x" is "(?:\A|[^c])x" and "x(?!c)" is "x(?:[^c]|\z)".
std::string rewriteEdges(std::string_view p) {
  // The top-level alternatives, and the start of each one's last top-level group.
  struct Alternative {
    size_t begin, end, lastGroup = npos;
  };
  std::vector<Alternative> alternatives;
  std::vector<size_t> opens;
  Alternative current{0, 0};
  for (size_t i = 0; i < p.size();) {
    const char c = p[i];
    if (c == '\\') {
      i += 2;
    } else if (c == '[') {
      const size_t end = classEnd(p, i);
      if (end == npos) return std::string(p);  // let the compiler say what is wrong
      i = end;
    } else if (c == '(') {
      if (opens.empty()) current.lastGroup = i;
      opens.push_back(i++);
    } else if (c == ')') {
      if (opens.empty()) return std::string(p);
      opens.pop_back();
      ++i;
    } else if (c == '|' && opens.empty()) {
      current.end = i;
      alternatives.push_back(current);
      current = {++i, 0};
    } else {
      ++i;
    }
  }
  if (!opens.empty()) return std::string(p);
  current.end = p.size();
  alternatives.push_back(current);

  std::string out;
  for (size_t n = 0; n < alternatives.size(); ++n) {
    const Alternative& a = alternatives[n];
    if (n > 0) out += '|';
    size_t begin = a.begin, end = a.end;
    while (const size_t flags = flagGroupAt(p.substr(0, end), begin)) {
      out += p.substr(begin, flags);
      begin += flags;
    }
    std::string head, tail;
    if (const auto behind = lookaroundAt(p.substr(0, end), begin, true);
        behind && (begin + behind->size == end || !isQuantifier(p[begin + behind->size]))) {
      head = behind->replacement;
      begin += behind->size;
    }
    if (a.lastGroup != npos && a.lastGroup >= begin)
      if (const auto ahead = lookaroundAt(p.substr(0, end), a.lastGroup, false); ahead && a.lastGroup + ahead->size == end) {
        tail = ahead->replacement;
        end = a.lastGroup;
      }
    out += head;
    out += p.substr(begin, end - begin);
    out += tail;
  }
  return out;
}

// The construct RE2 does not run that `p` uses, named for the refusal; empty when none is found.
std::string unsupportedConstruct(std::string_view p) {
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] == '[') {
      const size_t end = classEnd(p, i);
      if (end == npos) return {};
      i = end - 1;
    } else if (p[i] == '\\' && i + 1 < p.size()) {
      const char e = p[i + 1];
      if ((e >= '1' && e <= '9') || e == 'k' || e == 'g') return "the backreference \"\\" + std::string(1, e) + "\"";
      ++i;
    } else if (p[i] == '(') {
      static constexpr std::pair<std::string_view, std::string_view> kGroups[] = {
          {"(?<=", "lookbehind"}, {"(?<!", "negative lookbehind"}, {"(?=", "lookahead"}, {"(?!", "negative lookahead"}, {"(?>", "atomic group"}};
      for (const auto& [open, name] : kGroups)
        if (p.substr(i, open.size()) == open) return "the " + std::string(name) + " \"" + std::string(open) + "\"";
    } else if ((p[i] == '*' || p[i] == '+' || p[i] == '?' || p[i] == '}') && i + 1 < p.size() && p[i + 1] == '+') {
      return "the possessive quantifier \"" + std::string(p.substr(i, 2)) + "\"";
    }
  }
  return {};
}

std::string refusal(std::string_view text, const std::string& engineError) {
  const std::string construct = unsupportedConstruct(text);
  if (construct.empty()) return engineError;
  const bool lookaround = construct.find("look") != std::string::npos;
  return construct + " is not supported" +
         (lookaround ? " (lookaround is taken only for one character, at the start or the end of an alternative)" : "");
}

std::shared_ptr<const re2::RE2> build(std::string_view text, std::string& error) {
  RE2::Options options;
  options.set_log_errors(false);
  options.set_never_capture(true);  // only whether it matches is asked
  const std::string rewritten = rewriteEdges(text);
  auto re = std::make_shared<const re2::RE2>(rewritten, options);
  if (re->ok()) return re;
  error = refusal(text, re->error());
  return nullptr;
}

}  // namespace

Pattern Pattern::compile(std::string_view text) {
  std::string error;
  Pattern p;
  p._re = build(text, error);
  if (!p._re) throw std::invalid_argument(error);
  return p;
}

std::string Pattern::error(std::string_view text) {
  std::string error;
  build(text, error);
  return error;
}

bool Pattern::search(std::string_view text) const { return _re && RE2::PartialMatch(text, *_re); }

}  // namespace ovplat::core
