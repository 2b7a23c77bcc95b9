#include "helper/service/hub/helper_log.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace ovhelper {
namespace {

std::vector<std::string> numbered(int from, int to) {
  std::vector<std::string> lines;
  for (int i = from; i <= to; ++i) lines.push_back("line " + std::to_string(i));
  return lines;
}

TEST(HelperLog, KeepsTheNewestHundredLinesOldestFirst) {
  struct Case {
    int appends;
    int firstKept;
  };
  for (Case c : {Case{0, 1}, Case{1, 1}, Case{100, 1}, Case{101, 2}, Case{150, 51}}) {
    HelperLog log;
    for (int i = 1; i <= c.appends; ++i) log.appendLogLine("line " + std::to_string(i));
    EXPECT_EQ(log.lines(), numbered(c.firstKept, c.appends)) << c.appends << " appends";
  }
}

TEST(HelperLog, JoinsWithLineFeedsAndKeepsEmptyLines) {
  HelperLog log;
  EXPECT_EQ(log.joined(), "");
  log.appendLogLine("first");
  log.appendLogLine("");
  log.appendLogLine("third");
  EXPECT_EQ(log.joined(), "first\n\nthird");
  EXPECT_EQ(log.lines().size(), 3u);
}

TEST(HelperLog, CutsAnOverlongLineAtACharacterBoundary) {
  HelperLog log;
  // Two-byte characters across the limit: the cut must not split one.
  std::string line = "x" + std::string(HelperLog::kMaxLineBytes, '\0');
  for (size_t i = 1; i < line.size(); i += 2) {
    line[i] = '\xC3';
    if (i + 1 < line.size()) line[i + 1] = '\xA9';
  }
  log.appendLogLine(line);
  std::string kept = log.lines().front();
  ASSERT_TRUE(kept.ends_with(HelperLog::kCutMark));
  std::string body = kept.substr(0, kept.size() - 3);
  EXPECT_LE(body.size(), HelperLog::kMaxLineBytes);
  EXPECT_EQ(line.substr(0, body.size()), body);
  EXPECT_EQ(body.back(), '\xA9');

  std::string exact(HelperLog::kMaxLineBytes, 'a');
  log.appendLogLine(exact);
  EXPECT_EQ(log.lines().back(), exact);
}

TEST(HelperLog, KeepsEveryLineWholeFromConcurrentWriters) {
  HelperLog log;
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([&log, w] {
      for (int i = 0; i < 20; ++i) log.appendLogLine("writer " + std::to_string(w) + " line " + std::to_string(i));
    });
  }
  for (auto& writer : writers) writer.join();
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 80u);
  // Each writer's own lines stay in its order.
  for (int w = 0; w < 4; ++w) {
    int next = 0;
    for (const auto& line : lines) {
      std::string prefix = "writer " + std::to_string(w) + " line ";
      if (line.starts_with(prefix)) {
        EXPECT_EQ(line, prefix + std::to_string(next++));
      }
    }
    EXPECT_EQ(next, 20);
  }
}

}  // namespace
}  // namespace ovhelper
