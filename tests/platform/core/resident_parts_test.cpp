// Where the core's resident memory lies: the kernel's map read into stacks and what lies
// outside the heap and the stacks, and the figures a running core answers with.

#include <gtest/gtest.h>

#include <vector>

#include "core_process.h"
#include "platform/core/lib/control/resident_parts.h"

namespace ovcoretest {
namespace {

using ovplat::core::ResidentParts;

// One mapping of each kind; Rss in kB, other fields as the kernel writes them.
constexpr std::string_view kResidentPartsSmaps =
    "55d0c0000000-55d0c0010000 r-xp 00000000 fd:01 1234   /usr/bin/harbex core (deleted)\n"
    "Size:                 64 kB\n"
    "Rss:                  40 kB\n"
    "Pss:                  40 kB\n"
    "VmFlags: rd ex mr mw me\n"
    "55d0c1000000-55d0c1200000 rw-p 00000000 00:00 0      [heap]\n"
    "Rss:                1000 kB\n"
    "7f0000000000-7f0000800000 rw-p 00000000 00:00 0\n"
    "Rss:                 300 kB\n"
    "7f0000800000-7f0000801000 ---p 00000000 00:00 0\n"
    "Rss:                   0 kB\n"
    "7f0000801000-7f0001001000 rw-p 00000000 00:00 0\n"
    "Rss:                  24 kB\n"
    "7f0002000000-7f0002100000 rw-p 00000000 00:00 0      [anon:glibc: malloc arena]\n"
    "Rss:                 100 kB\n"
    "7f0003000000-7f0003100000 r--p 00000000 fd:01 99     /usr/lib/libc.so.6\n"
    "Rss:                 800 kB\n"
    "7ffc00000000-7ffc00021000 rw-p 00000000 00:00 0      [stack]\n"
    "Rss:                  16 kB\n"
    "7ffc10000000-7ffc10002000 r-xp 00000000 00:00 0      [vdso]\n"
    "Rss:                   8 kB\n";

TEST(ResidentParts, MapsReadIntoStacksAndWhatLiesOutsideHeapAndStacks) {
  const struct {
    const char* name;
    std::vector<uint64_t> pointers;
    ResidentParts parts;
  } cases[] = {
      // Without pointers only "[stack]" is a stack; the unnamed mappings are heap.
      {"main thread only", {}, {16 * 1024, (40 + 800 + 8) * 1024}},
      // A pointer inside an unnamed mapping makes it a stack; one pointing into a guard or
      // past every mapping adds nothing; two threads in one mapping count it once.
      {"thread stacks", {0x7f0001000f00, 0x7f0000801010, 0x7f0000800010, 0x7fff00000000},
       {(16 + 24) * 1024, (40 + 800 + 8) * 1024}},
      // The start of a mapping is inside it, its end is not.
      {"bounds", {0x7f0000000000, 0x7f0001001000}, {(16 + 300) * 1024, (40 + 800 + 8) * 1024}},
  };
  for (const auto& c : cases) EXPECT_EQ(ovplat::core::residentPartsOf(kResidentPartsSmaps, c.pointers), c.parts) << c.name;
}

TEST(ResidentParts, UnknownLinesAndEmptyTextCountNothing) {
  EXPECT_EQ(ovplat::core::residentPartsOf("", {}), ResidentParts{});
  // An Rss before any mapping, a broken header and the Rss under it, a number that is no number.
  EXPECT_EQ(ovplat::core::residentPartsOf("Rss: 5 kB\nzz-yy rw-p 0 0 0 [stack]\nRss: 7 kB\n"
                                          "1000-2000 rw-p 0 00:00 0 [stack]\nRss: x kB\nRss: 3 kB\n",
                                          {}),
            (ResidentParts{3 * 1024, 0}));
}

TEST(ResidentParts, StackPointerOfASystemCallFile) {
  const struct {
    std::string_view text;
    uint64_t pointer;
  } cases[] = {
      {"7 0x3 0x55e28f6c9ad0 0x2000 0x0 0x0 0x0 0x7ffc936e31a0 0x7f23375162ec\n", 0x7ffc936e31a0},
      {"-1 0x7f0000801010 0x7f23375162ec\n", 0x7f0000801010},
      {"running\n", 0},
      {"", 0},
      {"-1 sp 0x7f23375162ec\n", 0},
      {"7 0x3 0x55e2 0x2000 0x0 0x0 0x0 sp 0x7f23\n", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ovplat::core::stackPointerOf(c.text), c.pointer) << c.text;
}

TEST(ResidentParts, ARunningCoreReportsItsStacksAndWhatLiesOutsideHeapAndStacks) {
  CoreProcess core;
  TempDir dir;
  core.result("core.init", {{"home-dir", dir.path}, {"version", 1}});
  const Json memory = core.result("core.memory");
  const uint64_t rss = memory["rss"], stacks = memory["stack-inuse"], other = memory["runtime-other"];
  EXPECT_GT(stacks, 0u) << memory.dump();
  EXPECT_GT(other, 0u) << memory.dump();
  // Parts of the whole: the heap is resident too.
  EXPECT_LT(stacks + other, rss) << memory.dump();
}

}  // namespace
}  // namespace ovcoretest
