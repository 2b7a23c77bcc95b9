#include "platform/os/code_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>

namespace ovplat {
namespace {

// 2 MiB of constant data (read-only segment) with a mark in every page, so that a page coming
// back as zeros would show, and 1 MiB of data the test writes (writable segment).
constexpr std::size_t kPage = 4096, kTable = 2u << 20;
struct Table {
  unsigned char bytes[kTable];
};
constexpr Table makeTable() {
  Table table{};
  for (std::size_t page = 0; page < kTable / kPage; ++page)
    table.bytes[page * kPage + page % 4000] = static_cast<unsigned char>(page % 251 + 1);
  return table;
}
const Table kConstant = makeTable();
unsigned char gWritten[1u << 20] = {1};

// Resident KiB of the mapping that holds `address`, from /proc/self/smaps.
std::size_t residentOfMapping(const void* address) {
  std::FILE* smaps = std::fopen("/proc/self/smaps", "r");
  if (!smaps) return SIZE_MAX;
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  char line[512];
  bool inside = false;
  std::size_t rss = SIZE_MAX;
  while (std::fgets(line, sizeof line, smaps)) {
    unsigned long from = 0, to = 0;
    if (std::sscanf(line, "%lx-%lx ", &from, &to) == 2 && std::strchr(line, '-') < std::strchr(line, ' ')) {
      inside = at >= from && at < to;
      continue;
    }
    unsigned long kib = 0;
    if (inside && std::sscanf(line, "Rss: %lu kB", &kib) == 1) {
      rss = kib;
      break;
    }
  }
  std::fclose(smaps);
  return rss;
}

unsigned long sumOf(const unsigned char* bytes, std::size_t size) {
  unsigned long sum = 0;
  for (std::size_t i = 0; i < size; ++i) sum += bytes[i] * (i / kPage + 1);
  return sum;
}

// The constant table's pages leave the process and come back unchanged when read again; data
// the program wrote stays, and code keeps running (a virtual call, libc, the C++ library).
TEST(CodePages, ReadOnlySegmentsLeaveAndComeBackWhileWrittenDataStays) {
  const volatile unsigned char* table = kConstant.bytes;
  const unsigned long expected = sumOf(const_cast<const unsigned char*>(table), kTable);
  for (std::size_t i = 0; i < sizeof gWritten; ++i) gWritten[i] = static_cast<unsigned char>(i ^ 0x5a);
  const std::size_t residentBefore = residentOfMapping(kConstant.bytes);
  ASSERT_NE(residentBefore, SIZE_MAX);
  ASSERT_GE(residentBefore, kTable / 1024 / 2) << "the table was read, so its pages are mapped";

  const CodePagesReleased released = releaseCodePages();
  EXPECT_GT(released.segments, 0u);
  EXPECT_GE(released.kib, kTable / 1024);
  EXPECT_LT(residentOfMapping(kConstant.bytes), residentBefore / 4);

  EXPECT_EQ(sumOf(const_cast<const unsigned char*>(table), kTable), expected);
  for (std::size_t i = 0; i < sizeof gWritten; ++i) ASSERT_EQ(gWritten[i], static_cast<unsigned char>(i ^ 0x5a)) << i;
  std::string text = std::to_string(released.segments) + " segments";
  EXPECT_NE(text.find("segments"), std::string::npos);
  struct Base {
    virtual ~Base() = default;
    virtual int value() const { return 1; }
  };
  struct Derived : Base {
    int value() const override { return 2; }
  };
  const Base& object = Derived();
  EXPECT_EQ(object.value(), 2);
}

}  // namespace
}  // namespace ovplat
