// Case folding and trimming of protocol text: only ASCII letters change case (the bytes next to
// the letter ranges and UTF-8 bytes stay), and trimming drops only the named bytes at each end.

#include <gtest/gtest.h>

#include "platform/core/lib/ascii_text.h"

namespace ovplat::core {
namespace {

TEST(AsciiText, CaseFoldingChangesOnlyAsciiLetters) {
  const struct {
    std::string text, lower, upper;
  } cases[] = {
      {"Mixed-Port", "mixed-port", "MIXED-PORT"},
      {"@AZ[`az{", "@az[`az{", "@AZ[`AZ{"},  // the neighbours of both letter ranges stay
      {"\xC3\x89t\xC3\xA9 DE", "\xC3\x89t\xC3\xA9 de", "\xC3\x89T\xC3\xA9 DE"},  // "Été": UTF-8 bytes as they are
      {std::string("A\0b", 3), std::string("a\0b", 3), std::string("A\0B", 3)},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lowerCopy(c.text), c.lower) << c.text;
    EXPECT_EQ(upperCopy(c.text), c.upper) << c.text;
  }
}

TEST(AsciiText, TrimmingDropsOnlyTheNamedBytesAtTheEnds) {
  const struct {
    std::string_view text, front, back, trimmed;
  } cases[] = {
      {" \tkey: a b \t", kBlanks, kBlanks, "key: a b"},
      {"\r\nvalue\r\n", kBlanks, kBlanks, "\r\nvalue\r\n"},
      {" \v\f\r\nx y\t\n", kWhitespace, kWhitespace, "x y"},
      {" chunked \r", kBlanks, " \t\r", "chunked"},  // a header line's CR goes at its end only
      {"\rchunked", kBlanks, " \t\r", "\rchunked"},
      {" \t\r ", kBlanks, " \t\r", ""},
      {"", kWhitespace, kWhitespace, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trimBytes(c.text, c.front, c.back), c.trimmed) << '"' << c.text << '"';
  EXPECT_EQ(trimBlanks("  a\tb  "), "a\tb");
  EXPECT_EQ(trimWhitespace("\n a\nb \r"), "a\nb");
}

}  // namespace
}  // namespace ovplat::core
