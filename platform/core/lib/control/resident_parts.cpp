/*
 * Sums resident memory by walking smaps text line by line: a header line sets the kind of the
 * current mapping, and the "Rss:" line after it is added to that kind's total. Thread stacks are
 * recognised by the stack pointers that stackPointerOf reads from each thread's syscall file, so
 * residentParts gathers those before it hands the smaps text to residentPartsOf.
 */
#include "platform/core/lib/control/resident_parts.h"

#include <dirent.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace ovplat::core {

namespace {

// The next whitespace-separated word of `text` from `at`; empty at the end.
std::string_view nextWord(std::string_view text, size_t& at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  const size_t start = at;
  while (at < text.size() && text[at] != ' ' && text[at] != '\t') ++at;
  return text.substr(start, at - start);
}

// Accepts a word only if all of it is a number, so "12kB" is refused. The "0x" is cut off because
// from_chars does not take a prefix: syscall values carry one, smaps ranges do not.
bool parsedNumber(std::string_view word, uint64_t& value, int base) {
  if (base == 16 && word.starts_with("0x")) word.remove_prefix(2);
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, base);
  return error == std::errc() && end == word.data() + word.size() && !word.empty();
}

enum class MappingKind { stack, heap, outside };

struct Mapping {
  uint64_t start = 0, end = 0;
  MappingKind kind = MappingKind::outside;
};

// A smaps header line: "start-end perms offset dev inode [name]".
bool parsedMapping(std::string_view line, const std::vector<uint64_t>& sortedPointers, Mapping& mapping) {
  size_t at = 0;
  const std::string_view range = nextWord(line, at);
  const size_t dash = range.find('-');
  if (dash == std::string_view::npos || !parsedNumber(range.substr(0, dash), mapping.start, 16) ||
      !parsedNumber(range.substr(dash + 1), mapping.end, 16))
    return false;
  // Steps over perms, offset, dev and inode; what follows is the name, which may itself contain
  // spaces.
  for (int field = 0; field < 4; ++field)
    if (nextWord(line, at).empty()) return false;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  const std::string_view name = line.substr(at);
  // Finds the lowest pointer not below start; if it is also below end, the mapping holds it. For
  // the range 7000-9000 and pointers 5000 and 8ff0, that is 8ff0, so the mapping is a stack. This
  // is tested before the heap names, since a thread's stack is usually an unnamed mapping too.
  const auto pointer = std::lower_bound(sortedPointers.begin(), sortedPointers.end(), mapping.start);
  if (name == "[stack]" || (pointer != sortedPointers.end() && *pointer < mapping.end))
    mapping.kind = MappingKind::stack;
  else if (name.empty() || name == "[heap]" || name.starts_with("[anon:"))
    mapping.kind = MappingKind::heap;
  else
    mapping.kind = MappingKind::outside;
  return true;
}

std::string fileText(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

ResidentParts residentPartsOf(std::string_view smaps, std::span<const uint64_t> stackPointers) {
  std::vector<uint64_t> pointers(stackPointers.begin(), stackPointers.end());
  std::sort(pointers.begin(), pointers.end());
  ResidentParts parts;
  bool inMapping = false;
  Mapping mapping;
  while (!smaps.empty()) {
    const size_t newline = smaps.find('\n');
    const std::string_view line = smaps.substr(0, newline);
    smaps.remove_prefix(newline == std::string_view::npos ? smaps.size() : newline + 1);
    size_t at = 0;
    const std::string_view first = nextWord(line, at);
    if (first.empty()) continue;
    if (!first.ends_with(':')) {
      // A header that cannot be parsed clears inMapping, so its "Rss:" is not added to the mapping
      // before it.
      inMapping = parsedMapping(line, pointers, mapping);
      continue;
    }
    uint64_t kib = 0;
    // "Rss:  132 kB" yields 132, which counts as 135168 bytes.
    if (!inMapping || first != "Rss:" || !parsedNumber(nextWord(line, at), kib, 10)) continue;
    if (mapping.kind == MappingKind::stack) parts.stacks += kib * 1024;
    if (mapping.kind == MappingKind::outside) parts.outsideHeapAndStacks += kib * 1024;
  }
  return parts;
}

uint64_t stackPointerOf(std::string_view syscallText) {
  std::vector<std::string_view> words;
  size_t at = 0;
  for (std::string_view word = nextWord(syscallText, at); !word.empty(); word = nextWord(syscallText, at)) {
    // nextWord splits at spaces and tabs alone, so the last word still carries the line's newline.
    if (word.ends_with('\n')) word.remove_suffix(1);
    if (!word.empty()) words.push_back(word);
  }
  // "nr sp pc" outside a system call, "nr arg1 … arg6 sp pc" inside one.
  const size_t index = words.size() == 3 ? 1 : words.size() == 9 ? 7 : 0;
  uint64_t pointer = 0;
  if (index == 0 || !parsedNumber(words[index], pointer, 16)) return 0;
  return pointer;
}

ResidentParts residentParts() {
  std::vector<uint64_t> pointers;
  if (DIR* tasks = ::opendir("/proc/self/task")) {
    while (const dirent* entry = ::readdir(tasks)) {
      if (entry->d_name[0] == '.') continue;
      // A thread that ended since the listing gives an empty text, hence 0, and is left out.
      if (const uint64_t pointer = stackPointerOf(fileText(std::string("/proc/self/task/") + entry->d_name + "/syscall")))
        pointers.push_back(pointer);
    }
    ::closedir(tasks);
  }
  return residentPartsOf(fileText("/proc/self/smaps"), pointers);
}

}  // namespace ovplat::core
