#include "app/common/hex_color.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

// What the field holds after an edit, and the colour it reports (none: nothing reported).
TEST(HexColorInput, KeepsHexDigitsUpToSixUpperCasedAndReportsOnlyAFullCode) {
  const std::tuple<QString, QString, std::optional<std::uint32_t>> cases[] = {
      {"12abzz", "12AB", std::nullopt},  // pasted: the z's are refused
      {"12ab3", "12AB3", std::nullopt},  // five digits report nothing
      {"12ab3f", "12AB3F", 0xFF12AB3Fu},
      {"#ff8800", "FF8800", 0xFFFF8800u},
      {"ff8800aa", "FF8800", 0xFFFF8800u},  // the seventh and later are cut
      {"g1h2i3j4k5l6m7", "123456", 0xFF123456u},
      {"", "", std::nullopt},
      {"000000", "000000", 0xFF000000u},
      {" ffFFff ", "FFFFFF", 0xFFFFFFFFu},
  };
  for (const auto& [typed, kept, reported] : cases) {
    const QString text = filterHexColorInput(typed);
    EXPECT_EQ(text, kept) << typed.toStdString();
    EXPECT_EQ(parseHexColor(text), reported) << typed.toStdString();
  }
}

TEST(ParseHexColor, RefusesAnythingButSixHexDigits) {
  for (const char* text : {"12345", "1234567", "12345g", "-12345", "+12345", "0x1234"})
    EXPECT_EQ(parseHexColor(text), std::nullopt) << text;
  EXPECT_EQ(parseHexColor("abcdef"), 0xFFABCDEFu);
}

TEST(HexDigitsOf, GivesSixUpperCaseDigitsWithoutAlpha) {
  EXPECT_EQ(hexDigitsOf(0xFF12AB3Fu), "12AB3F");
  EXPECT_EQ(hexDigitsOf(0x00000001u), "000001");
  EXPECT_EQ(hexDigitsOf(0x80FFFFFFu), "FFFFFF");
  EXPECT_EQ(parseHexColor(hexDigitsOf(0xFF0A0B0Cu)), 0xFF0A0B0Cu);
}

}  // namespace
}  // namespace ov
