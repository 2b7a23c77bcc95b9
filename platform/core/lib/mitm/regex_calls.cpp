#include "platform/core/lib/mitm/regex_calls.h"

namespace ovplat::core {

bool regexFinds(const std::string& text, const std::regex& re) { return std::regex_search(text, re); }

std::string regexReplaced(const std::string& text, const std::regex& re, const std::string& with, bool firstOnly) {
  return std::regex_replace(text, re, with, firstOnly ? std::regex_constants::format_first_only : std::regex_constants::format_default);
}

std::regex regexOf(const std::string& pattern) { return std::regex(pattern); }

}  // namespace ovplat::core
