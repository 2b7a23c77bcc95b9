#pragma once

// Regular expressions written by users and providers (DOMAIN-REGEX and the process -REGEX rules,
// proxy name filters), matched against names that come from clients and subscriptions. They run
// on RE2, whose time is linear in the text and whose memory is bounded, whatever the pattern:
// no pattern can stall routing or overflow the stack.
//
// The syntax is RE2's (Perl-like; a leading "(?i)" matches without regard to case). The one
// lookaround that subscriptions' name filters commonly use is taken too: a one-character
// lookbehind at the start of a top-level alternative, "(?<![a-z])hk", and a one-character
// lookahead at its end, "hk(?![a-z])" (a character, an escape such as \d, or a class). Other
// lookaround and backreferences are refused with a text that names them.

#include <memory>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace ovplat::core {

class Pattern {
public:
  Pattern() = default;  // matches nothing
  // Throws std::invalid_argument with a text that says what is wrong ("missing ): (a", "the
  // backreference \"\\1\" is not supported").
  static Pattern compile(std::string_view text);
  // Why `text` cannot be compiled; empty when it can.
  static std::string error(std::string_view text);

  // Whether the pattern matches anywhere in `text`.
  bool search(std::string_view text) const;
  bool empty() const { return !_re; }

private:
  std::shared_ptr<const re2::RE2> _re;
};

}  // namespace ovplat::core
