/*
 * Works on single bytes. Trimming returns a view into the caller's text, so that text must outlive
 * the result.
 */
#include "platform/core/lib/ascii_text.h"

namespace ovplat::core {

std::string lowerCopy(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

std::string upperCopy(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

std::string_view trimBytes(std::string_view s, std::string_view front, std::string_view back) {
  const size_t first = s.find_first_not_of(front);
  if (first == std::string_view::npos) return s.substr(s.size());
  s.remove_prefix(first);
  // When the rest holds only `back` bytes, npos + 1 wraps to 0 and the view is empty.
  return s.substr(0, s.find_last_not_of(back) + 1);
}

}  // namespace ovplat::core
