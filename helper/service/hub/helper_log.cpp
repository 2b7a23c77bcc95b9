#include "helper/service/hub/helper_log.h"

#include "helper/service/utf8.h"

namespace ovhelper {

HelperLog::HelperLog() = default;

HelperLog& HelperLog::instance() {
  static HelperLog log;
  return log;
}

std::string HelperLog::boundedLine(std::string line) {
  if (line.size() <= kMaxLineBytes) return line;
  line.resize(utf8PrefixLength(line, kMaxLineBytes));
  line += kCutMark;
  return line;
}

void HelperLog::appendLogLine(std::string line) {
  line = boundedLine(std::move(line));
  std::lock_guard lock(_mutex);
  if (_count == kMaxLines) {
    _ring[_first] = std::move(line);
    _first = (_first + 1) % kMaxLines;
  } else {
    _ring[(_first + _count) % kMaxLines] = std::move(line);
    ++_count;
  }
}

std::vector<std::string> HelperLog::lines() const {
  std::lock_guard lock(_mutex);
  std::vector<std::string> copy;
  copy.reserve(_count);
  for (std::size_t i = 0; i < _count; ++i) copy.push_back(_ring[(_first + i) % kMaxLines]);
  return copy;
}

std::string HelperLog::joined() const {
  std::lock_guard lock(_mutex);
  std::string text;
  for (std::size_t i = 0; i < _count; ++i) {
    if (i > 0) text += '\n';
    text += _ring[(_first + i) % kMaxLines];
  }
  return text;
}

}  // namespace ovhelper
