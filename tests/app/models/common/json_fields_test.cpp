/*
 * Checks two helpers for loose JSON values: one turns a value into readable text with a limit on
 * nesting, the other takes a 64-bit integer from it or gives none.
 */
#include "app/models/common/json_fields.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

TEST(JsonValueText, ScalarsListsAndMaps) {
  // Texts lose their quotes at every level, 1.0 keeps its decimal, and map keys stay in document
  // order, so b comes before a.
  const struct {
    Json value;
    const char* text;
  } cases[] = {
      {Json("a b"), "a b"},
      {Json(443), "443"},
      {Json(1.0), "1.0"},
      {Json(nullptr), "null"},
      {Json::array(), "[]"},
      {Json::object(), "{}"},
      {Json::parse(R"([1, "x", [true, null]])"), "[1, x, [true, null]]"},
      {Json::parse(R"({"b": 1, "a": {"c": [2]}})"), "{b: 1, a: {c: [2]}}"},
  };
  for (const auto& c : cases) EXPECT_EQ(jsonValueText(c.value), QString::fromUtf8(c.text)) << c.value.dump();
}

TEST(JsonValueText, DeepNestingIsCutOff) {
  Json list = Json::array();
  Json map = Json::object();
  // Starting from an empty value, the loop leaves kJsonTextDepth + 3 levels. The text shows
  // kJsonTextDepth + 1 opening brackets, the last being that of the "…" marker.
  for (int i = 0; i < kJsonTextDepth + 2; ++i) {
    list = Json::array({list});
    map = Json{{"k", map}};
  }
  const QString listText = jsonValueText(list);
  EXPECT_EQ(listText.count(u'['), kJsonTextDepth + 1);
  EXPECT_TRUE(listText.contains(u"[…]"));
  const QString mapText = jsonValueText(map);
  EXPECT_EQ(mapText.count(u'{'), kJsonTextDepth + 1);
  EXPECT_TRUE(mapText.contains(u"{…}"));
}

TEST(JsonIntegerOf, NumbersBeyondItsRangeGiveNoneNeverAWrappedOne) {
  // One past the signed maximum, 9223372036854775808, already gives none; a plain cast would turn
  // it negative. 18446744073709551616 no longer fits an unsigned integer and arrives as a double.
  // Digits inside a text are accepted.
  const struct {
    const char* json;
    std::optional<qint64> value;
  } cases[] = {
      {"443", 443},
      {"-9223372036854775808", std::numeric_limits<qint64>::min()},
      {"9223372036854775807", std::numeric_limits<qint64>::max()},
      {"9223372036854775808", std::nullopt},
      {"18446744073709551615", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"1e30", std::nullopt},
      {"\"443\"", 443},
  };
  for (const auto& c : cases) EXPECT_EQ(jsonIntegerOf(Json::parse(c.json)), c.value) << c.json;
}

}  // namespace
}  // namespace ov
