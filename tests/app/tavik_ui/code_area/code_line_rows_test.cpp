// The blocked line rows against a plain list of lines: after splices that cross, fill, split
// and empty blocks, and rows hidden or wrapped, every line, every prefix and every row lookup
// agree with the plain list's.

#include "app/tavik_ui/code_area/code_line_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tavik {
namespace {

using RowLine = CodeLineRows::Line;

// The plain model: rows above a line by summing, the row lookup as the layout defines it.
struct PlainRows {
  std::vector<RowLine> lines;
  qsizetype above(qsizetype line) const {
    qsizetype rows = 0;
    for (qsizetype i = 0; i < line; ++i) rows += lines[std::size_t(i)].rows;
    return rows;
  }
  qsizetype lineAtRow(qsizetype row) const {
    qsizetype line = 0;
    for (qsizetype i = 0, at = 0; i < qsizetype(lines.size()); at += lines[std::size_t(i)].rows, ++i)
      if (at <= row) line = i;
    while (line > 0 && lines[std::size_t(line)].rows == 0) --line;
    return line;
  }
};

std::vector<RowLine> rowLines(qsizetype count, qsizetype seed) {
  std::vector<RowLine> out;
  for (qsizetype i = 0; i < count; ++i) out.push_back({(i * 7 + seed) % 50, 1 + (i + seed) % 3});
  return out;
}

void expectSameRows(const CodeLineRows& rows, const PlainRows& plain, const std::string& step) {
  ASSERT_EQ(rows.size(), qsizetype(plain.lines.size())) << step;
  const qsizetype total = plain.above(qsizetype(plain.lines.size()));
  EXPECT_EQ(rows.totalRows(), total) << step;
  // Every line near the block edges and a spread of the rest.
  for (qsizetype i = 0; i < rows.size(); i += (i % 1024 < 3 || i % 1024 > 1020 || i % 512 < 2) ? 1 : 97) {
    EXPECT_EQ(rows.at(i), plain.lines[std::size_t(i)]) << step << " line " << i;
    EXPECT_EQ(rows.rowsAbove(i), plain.above(i)) << step << " line " << i;
  }
  for (qsizetype row = 0; row <= total + 2; row += std::max<qsizetype>(1, total / 300))
    EXPECT_EQ(rows.lineAtRow(row), plain.lineAtRow(row)) << step << " row " << row;
}

TEST(CodeLineRows, SplicesAndHiddenRowsAgreeWithAPlainList) {
  struct Splice {
    const char* name;
    qsizetype first, end, count;  // lines [first, end) give way to `count` new ones
  };
  const Splice splices[] = {
      {"a keystroke on one line", 700, 701, 1},
      {"a line break", 511, 512, 2},
      {"lines joined over a block edge", 511, 514, 1},
      {"a paste that splits a block", 100, 100, 3000},
      {"a removal across several blocks", 50, 2600, 0},
      {"lines added at the end", 1 << 30, 1 << 30, 5},
      {"lines added at the start", 0, 0, 7},
      {"everything removed but one", 0, 1 << 30, 1},
      {"text again", 0, 1, 2500},
  };
  CodeLineRows rows;
  PlainRows plain{rowLines(3000, 0)};
  rows.assign(plain.lines);
  expectSameRows(rows, plain, "assigned");
  qsizetype seed = 1;
  for (const Splice& s : splices) {
    const auto n = qsizetype(plain.lines.size());
    const qsizetype first = std::min(s.first, n), end = std::min(s.end, n);
    const std::vector<RowLine> written = rowLines(s.count, seed++);
    rows.splice(first, end, written);
    plain.lines.erase(plain.lines.begin() + first, plain.lines.begin() + end);
    plain.lines.insert(plain.lines.begin() + first, written.begin(), written.end());
    expectSameRows(rows, plain, s.name);
  }
  // A fold hides a long run, its first shown line stays; then one hidden line shows again.
  for (qsizetype i = 11; i < 1500; ++i) {
    rows.setRows(i, 0);
    plain.lines[std::size_t(i)].rows = 0;
  }
  expectSameRows(rows, plain, "a fold over blocks");
  rows.setRows(1200, 4);
  plain.lines[1200].rows = 4;
  expectSameRows(rows, plain, "one line shown in the fold");
  rows.forEach([](qsizetype, RowLine& l) { l.rows = l.rows == 0 ? 0 : 1; });
  for (RowLine& l : plain.lines) l.rows = l.rows == 0 ? 0 : 1;
  expectSameRows(rows, plain, "wrap turned off");
}

TEST(CodeLineRows, AnEmptiedListTakesLinesAgain) {
  CodeLineRows rows;
  rows.assign({{3, 1}});
  rows.splice(0, 1, {});
  EXPECT_EQ(rows.size(), 0);
  EXPECT_EQ(rows.totalRows(), 0);
  EXPECT_EQ(rows.lineAtRow(5), 0);
  rows.splice(0, 0, {{4, 2}, {0, 1}});
  EXPECT_EQ(rows.totalRows(), 3);
  EXPECT_EQ(rows.lineAtRow(2), 1);
  EXPECT_EQ(rows.at(0), (RowLine{4, 2}));
}

}  // namespace
}  // namespace tavik
