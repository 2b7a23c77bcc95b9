/*
 * Writes random texts with the YAML writer and reads them back with loadPlainYamlUtf8, expecting
 * the same value. generate() builds a text from awkward pieces, ASCII characters and arbitrary
 * UTF-16 units, and expectedUtf8() works out what must come back. Each text is tried as a value, a
 * whole document, a list item, a nested value and a key, since the quoting it needs can differ by
 * place.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/common/yaml_reader.h"
#include "app/common/yaml_writer.h"

namespace ov {
namespace {

// Pieces that stress the writer's choice between plain, quoted and literal forms.
const std::vector<std::u16string>& pieces() {
  // Many entries matter only at the start, at the end or as the whole text: "1" alone would read
  // as a number, but not after "a".
  static const std::vector<std::u16string> p = {
      u" ",     u"  ",    u"\t",    u"\n",    u"\r",    u"\r\n",  u":",     u": ",    u"#",     u" #",
      u"- ",    u"-",     u"? ",    u"'",     u"\"",    u"\\",    u"|",     u">",     u"&a",    u"*a",
      u"!",     u"%",     u"@",     u"`",     u"[",     u"]",     u"{",     u"}",     u",",     u"...",
      u"---",   u"yes",   u"no",    u"null",  u"~",     u"true",  u"False", u"on",    u"0x1F",  u"0o7",
      u"1",     u"-1",    u"1.5",   u"1e3",   u".inf",  u"-.inf", u".nan",  u"007",   u"+",     u".",
      u"a",     u"word",  u"\u0085", u"\u2028", u"\u2029", u"\uFEFF", u"\uFFFE", u"\uFFFF", u"\u00A0",
      u"\u3000", u"\u0000", u"\u0007", u"\u001B", u"\u007F", u"\u0080", u"\u009F", u"\U0001F600",
      u"\u00E9", u"\u4E2D", u"=",     u"<<",    u"\u000B", u"\u000C",
  };
  return p;
}

// Appends one UTF-16 unit or piece; lone surrogates are among the outcomes.
QString generate(std::mt19937& rng) {
  // Few pieces per text keep it likely that one of them stands alone; zero gives the empty text.
  std::uniform_int_distribution<int> length(0, 8);
  std::uniform_int_distribution<int> kind(0, 9);
  // Both bounds are inclusive, hence the minus one.
  std::uniform_int_distribution<size_t> piece(0, pieces().size() - 1);
  std::uniform_int_distribution<int> unit(0, 0xFFFF);
  std::uniform_int_distribution<int> ascii(0x20, 0x7E);
  QString s;
  const int n = length(rng);
  for (int i = 0; i < n; ++i) {
    // Of the ten values, 0 to 5 pick a piece, 6 and 7 a printable ASCII character, and 8 and 9 any
    // UTF-16 unit, surrogates included.
    const int k = kind(rng);
    if (k < 6) {
      const auto& p = pieces()[piece(rng)];
      s += QString::fromUtf16(p.data(), static_cast<qsizetype>(p.size()));
    } else if (k < 8) {
      s += QChar(static_cast<char16_t>(ascii(rng)));
    } else {
      s += QChar(static_cast<char16_t>(unit(rng)));
    }
  }
  return s;
}

// What the writer promises for a text: lone surrogates become U+FFFD, everything else survives.
std::string expectedUtf8(const QString& s) {
  QString fixed;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s[i];
    // The pair is tested first because its high half also counts as a surrogate in the next
    // branch. Both units are copied and the index moves past the low one: D83D DE00 survives,
    // while D83D followed by "a" becomes U+FFFD and "a".
    if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
      fixed += c;
      fixed += s[++i];
    } else if (c.isSurrogate()) {
      fixed += QChar(0xFFFD);
    } else {
      fixed += c;
    }
  }
  return fixed.toStdString();
}

TEST(YamlRoundTrip, EveryWrittenTextReadsBackAsTheSameValue) {
  // The seed is fixed, so with the same standard library a failing text turns up again on the next
  // run.
  std::mt19937 rng(20240101);
  for (int i = 0; i < 20000; ++i) {
    const QString s = generate(rng);
    const std::string want = expectedUtf8(s);
    const std::string asValue = writeYamlUtf8(YamlValue(YamlValue::Map{{"k", s}}));
    const std::string asTop = writeYamlUtf8(YamlValue(s));
    // The same text appears both directly in the list and in a list within it, so two levels of
    // indentation are checked at once.
    const std::string asListItem = writeYamlUtf8(YamlValue(YamlValue::List{s, YamlValue::List{s}}));
    const std::string asDeep = writeYamlUtf8(YamlValue(YamlValue::Map{{"a", YamlValue::Map{{"b", s}}}}));
    try {
      // The written YAML is printed on failure, and ASSERT stops at the first bad text instead of
      // reporting thousands.
      ASSERT_EQ(loadPlainYamlUtf8(asValue), Json({{"k", want}})) << asValue;
      ASSERT_EQ(loadPlainYamlUtf8(asTop), Json(want)) << asTop;
      ASSERT_EQ(loadPlainYamlUtf8(asListItem), Json::array({want, Json::array({want})})) << asListItem;
      ASSERT_EQ(loadPlainYamlUtf8(asDeep), Json({{"a", {{"b", want}}}})) << asDeep;
      // As a key, at the margin and one level down ("<<" too: it is quoted, so it merges nothing).
      const std::string asKey = writeYamlUtf8(YamlValue(YamlValue::Map{{s, 1}}));
      const std::string asInnerKey = writeYamlUtf8(YamlValue(YamlValue::List{YamlValue::Map{{s, 2}}}));
      ASSERT_EQ(loadPlainYamlUtf8(asKey), Json({{want, 1}})) << asKey;
      ASSERT_EQ(loadPlainYamlUtf8(asInnerKey), Json::array({Json({{want, 2}})})) << asInnerKey;
    } catch (const YamlFormatException& e) {
      // Catches a refusal by any of the reads above, but prints the map-value form whichever of
      // them threw.
      FAIL() << e.what() << "\n" << asValue;
    }
  }
}

}  // namespace
}  // namespace ov
