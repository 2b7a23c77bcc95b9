#include "app/common/monogram.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

TEST(MonogramMark, TakesTheFirstLetterOrNumberElseTheFirstWholeCharacter) {
  const std::pair<QString, QString> cases[] = {
      {"proxy", "P"},
      {"🇯🇵 Japan", "J"},                 // letters win wherever they are
      {"  42 nodes", "4"},
      {"ñandú", "Ñ"},
      {"日本", "日"},
      {"🇯🇵", "🇯🇵"},                      // a flag stays whole
      {"👍🏽!", "👍🏽"},                      // an emoji with its modifier
      {"--", "-"},
      {"", ""},
  };
  for (const auto& [name, mark] : cases) EXPECT_EQ(monogramMark(name), mark) << name.toStdString();
}

}  // namespace
}  // namespace ov
