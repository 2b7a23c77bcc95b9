#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace ovhelper {

// The helper's only record of what happened: the most recent lines, in memory. Both its line
// count and each line's length are bounded, so no writer (a core's error output among them)
// can make it grow without end.
class HelperLog final {
public:
  static constexpr std::size_t kMaxLines = 100;
  // A longer line keeps its first bytes, cut at a character boundary, followed by kCutMark.
  static constexpr std::size_t kMaxLineBytes = 8192;
  static constexpr const char* kCutMark = "\xE2\x80\xA6";  // U+2026

  HelperLog();

  // The process-wide log, created on first use.
  static HelperLog& instance();

  void appendLogLine(std::string line);
  // Every line, oldest first.
  std::vector<std::string> lines() const;
  // The lines joined by line feeds, nothing after the last.
  std::string joined() const;

  // The form a line takes in the log.
  static std::string boundedLine(std::string line);

private:
  mutable std::mutex _mutex;
  // A ring: _count lines, the oldest at _first.
  std::array<std::string, kMaxLines> _ring;
  std::size_t _first = 0;
  std::size_t _count = 0;
};

}  // namespace ovhelper
