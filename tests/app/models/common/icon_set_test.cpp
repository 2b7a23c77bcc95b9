#include "app/models/common/icon_set.h"

#include <gtest/gtest.h>

#include "app/models/common/format_exception.h"
#include "tests/app/models/qt_printers.h"

namespace ov {
namespace {

QString failureOf(const QString& text) {
  try {
    parseIconSet(text);
  } catch (const FormatException& e) {
    return e.message();
  }
  return QStringLiteral("(parsed)");
}

TEST(ParseIconSet, KeepsWebIconsOnceWithTheirNames) {
  const auto [icons, name] = parseIconSet(QStringLiteral(R"({
    "name": "  Flags  ",
    "icons": [
      {"url": "https://cdn.example/icons/hong_kong.png", "name": " HK "},
      {"url": "https://cdn.example/icons/hong_kong.png", "name": "again"},
      {"url": "ftp://cdn.example/a.png", "name": "ftp"},
      {"url": "/relative/b.png", "name": "relative"},
      {"url": 7, "name": "number"},
      "not an object",
      {"url": "http://"},
      {"url": "HTTPS://cdn.example/flags/united%20states.svg/", "name": "   "},
      {"url": "https://cdn.example/", "name": 5},
      {"url": "https://cdn.example/icons/jp.png", "extra": true}
    ]})"));
  EXPECT_EQ(name, u"Flags");
  EXPECT_EQ(icons, (QList<IconSetIcon>{{u"HK"_qs, u"https://cdn.example/icons/hong_kong.png"_qs},
                                      {u"united states.svg"_qs, u"HTTPS://cdn.example/flags/united%20states.svg/"_qs},
                                      {u""_qs, u"https://cdn.example/"_qs},
                                      {u"jp.png"_qs, u"https://cdn.example/icons/jp.png"_qs}}));
  EXPECT_EQ(parseIconSet(QStringLiteral(R"({"icons":[{"url":"https://a.example/x.png"}],"name":3})")).second, u"");
}

// Names made at run time, as a parsed document makes them (literals are not remembered).
QString madeName(const QString& text) { return QString::fromUtf8(text.toUtf8()); }

TEST(IconLabel, RememberedPerRecordWithoutKeepingItAlive) {
  const IconSetIcon icon{madeName(u"hong_kong.png"_qs), u"https://a.example/hk.png"_qs};
  const QString first = icon.label();
  EXPECT_EQ(first, u"hong kong");
  // The second read and a copy's read give the remembered text itself, not a new one.
  EXPECT_EQ(icon.label().constData(), first.constData());
  const IconSetIcon copy = icon;
  EXPECT_EQ(copy.label().constData(), first.constData());
  // A changed name is another record: its own label, never the old one.
  const IconSetIcon renamed = with(icon, &IconSetIcon::name, madeName(u"macau_sar.svg"_qs));
  EXPECT_EQ(renamed.label(), u"macau sar");
  EXPECT_EQ((IconSetIcon{madeName(u".hidden"_qs), {}}).label(), u".hidden");
  EXPECT_EQ((IconSetIcon{madeName(u"macau"_qs), {}}).label(), u"macau");  // its own label

  // The label of a record that has gone: only this test and the cache hold it.
  QString goneLabel;
  {
    const IconSetIcon gone{madeName(u"gone_icon.png"_qs), {}};
    goneLabel = gone.label();
  }
  EXPECT_FALSE(goneLabel.isDetached());
  // Enough other records come and go for the cache to sweep: the gone record's entry is dropped
  // while the living record's stays.
  for (int i = 0; i < 5000; ++i) {
    const IconSetIcon passing{madeName(QStringLiteral("icon_%1.png").arg(i)), {}};
    ASSERT_EQ(passing.label(), QStringLiteral("icon %1").arg(i));
  }
  EXPECT_TRUE(goneLabel.isDetached());
  EXPECT_EQ(icon.label().constData(), first.constData());
}

TEST(ParseIconSet, FormatFailures) {
  EXPECT_EQ(failureOf(QStringLiteral("[]")), u"Not an icon set");
  EXPECT_EQ(failureOf(QStringLiteral(R"({"icons": {}})")), u"Not an icon set");
  EXPECT_EQ(failureOf(QStringLiteral(R"({"name": "x"})")), u"Not an icon set");
  EXPECT_EQ(failureOf(QStringLiteral(R"({"icons": [{"url": "ftp://a/b.png"}, 3]})")), u"An icon set without icons");
  EXPECT_EQ(failureOf(QStringLiteral(R"({"icons": []})")), u"An icon set without icons");
  const QString broken = failureOf(QStringLiteral("{\"icons\": ["));
  EXPECT_NE(broken, u"(parsed)");
  EXPECT_FALSE(broken.isEmpty());
}

TEST(IconSetIcon, JsonAndLabel) {
  const IconSetIcon icon{u"hong_kong.png"_qs, u"https://a.example/hk.png"_qs};
  EXPECT_EQ(toJson(icon).dump(), R"({"name":"hong_kong.png","url":"https://a.example/hk.png"})");
  EXPECT_EQ(IconSetIcon::fromJson(toJson(icon)), icon);
  EXPECT_THROW(IconSetIcon::fromJson(Json{{"name", "x"}}), JsonReadError);
  EXPECT_THROW(IconSetIcon::fromJson(Json{{"name", "x"}, {"url", 3}}), JsonReadError);
  EXPECT_EQ(icon.label(), u"hong kong");
  EXPECT_EQ((IconSetIcon{u".hidden"_qs, {}}).label(), u".hidden");
  EXPECT_EQ((IconSetIcon{u"a.b_c.svg"_qs, {}}).label(), u"a.b c");

  IconSet set;
  set.id = 42;
  EXPECT_EQ(set.cover(), u"");
  set.icons = {icon};
  EXPECT_EQ(set.cover(), u"https://a.example/hk.png");
  EXPECT_EQ(set.updatingKey(), u"icon_set_42");
}

TEST(MatchIconNames, Scores) {
  struct Case {
    const char* query;
    const char* name;
    qint64 score;  // 0: no match
  };
  const Case cases[] = {
      {"HK-01", "hk01.svg", 3},
      {"Hong Kong Premium", "hongkong.png", 2},
      {"usa", "usa_flag.png", 1},
      {"us", "usa_flag.png", 0},
      {"us", "us.png", 3},
      {"jp", "x.jp", 0},          // the compact name "x" is too short to be held
      {"!!!", "anything.png", 0},  // no letters or digits: matches nothing
      {"abc", "...", 0},
      {"tokyo", ".tokyo", 3},       // a leading dot is not an extension
  };
  for (const auto& c : cases) {
    const auto matches = matchIconNames({QString::fromLatin1(c.name)}, QString::fromLatin1(c.query));
    if (c.score == 0) {
      EXPECT_TRUE(matches.isEmpty()) << c.query << " / " << c.name;
    } else {
      ASSERT_EQ(matches.size(), 1) << c.query << " / " << c.name;
      EXPECT_EQ(matches[0].score, c.score) << c.query << " / " << c.name;
    }
  }
  const auto matches = matchIconNames({u"nothing"_qs, u"HK.png"_qs, u"hk_taxi.png"_qs}, u"hk"_qs);
  EXPECT_EQ(matches, (QList<IconNameMatch>{{1, 2, 3}}));
}

TEST(RankIconMatches, BestScoreThenShortestAtMost24) {
  const auto icon = [](const QString& name) { return IconSetIcon{name, u"https://i.example/"_qs + name}; };
  QList<IconSetIcon> icons = {icon(u"hongkongpremium.png"_qs), icon(u"hk.png"_qs), icon(u"hongkong.png"_qs),
                              icon(u"hongkongpremiumplus.png"_qs), icon(u"kong.png"_qs)};
  icons.append(icons[1]);  // the same address again
  const auto ranked = rankIconMatches(scoreFor(icons, u"Hong Kong Premium"_qs));
  EXPECT_EQ(ranked, (QList<IconSetIcon>{icons[0], icons[4], icons[2], icons[3]}));

  QList<IconSetIcon> many;
  for (int i = 0; i < 40; ++i) many.append(icon(QStringLiteral("hk%1.png").arg(i)));
  many.append(icon(u"hk.png"_qs));
  const auto top = rankIconMatches(scoreFor(many, u"hk"_qs));
  ASSERT_EQ(top.size(), 1);  // only the exact one matches a two-letter key
  const auto byLongKey = rankIconMatches(scoreFor(many, u"hk1"_qs));
  EXPECT_EQ(byLongKey.size(), 11);  // hk1, hk10..hk19
  EXPECT_EQ(byLongKey.front().name, u"hk1.png");
  QList<ScoredIcon> scored;
  for (int i = 0; i < 30; ++i) scored.append({many[i], 5, 2});
  EXPECT_EQ(rankIconMatches(scored).size(), 24);
}

}  // namespace
}  // namespace ov
