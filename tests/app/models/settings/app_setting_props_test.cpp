/*
 * Checks how stored app settings are read, repaired and written. The strict fromJson maps older
 * keys and card names onto current ones and throws on damaged values; safeFromJson takes the same
 * input but replaces just the damaged parts with defaults. toJson writes current keys alone, so a
 * read followed by a write moves old settings over. The last tests cover Filter, whose default
 * patterns are run against sample proxy names.
 */
#include "app/models/app_setting_props.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "settings_fixture.h"

namespace ov {
namespace {

using testing::keysOf;
using testing::parse;
using W = DashboardWidget;

TEST(DashboardWidgets, OlderLayoutsAndNamesMapOntoTodaysCards) {
  // Taken from the code under test, so the cases hold on any platform.
  const QList<W> defaults = platformDefaultDashboardWidgets();
  struct Case {
    const char* json;
    QList<W> expected;
  };
  // Unknown and repeated names are dropped, several old cards can merge into one, as tunButton and
  // systemProxyButton do in networkTakeover, and currentOutbound is put first if missing. If no
  // card is left, the reason counts: an unknown name brings back the defaults, while an empty list
  // or retired names such as runTime leave currentOutbound alone.
  const Case cases[] = {
      {"null", defaults},
      {R"(["profiles", "currentOutbound", "profiles", "noSuchCard"])",
       {W::profiles, W::currentOutbound}},
      {R"(["currentOutbound", "tunButton", "systemProxyButton", 7])",
       {W::currentOutbound, W::networkTakeover}},
      {R"(["trafficUsage", "networkSpeed", "tunButton", "systemProxyButton", "outboundModeV2",
           "networkDetection", "intranetIp", "tunButton"])",
       defaults},
      {R"(["tunButton", "systemProxyButton", "trafficUsage"])",
       {W::currentOutbound, W::networkTakeover, W::networkSpeed}},
      {R"(["requests", "dnsQueries", "runTime"])", {W::currentOutbound, W::connectionStats}},
      {R"(["runTime"])", {W::currentOutbound}},
      {R"(["runTime", "overrideDnsButton", "overrideNtpButton"])", {W::currentOutbound}},
      {R"(["noSuchCard"])", defaults},
      {R"(["runTime", "noSuchCard"])", defaults},
      {R"([])", {W::currentOutbound}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dashboardWidgetsFromJson(parse(c.json)), c.expected) << c.json;
  // Pins the default layout, so adding or removing a default card has to be done here as well.
  EXPECT_EQ(defaults.size(), 10);
  EXPECT_FALSE(defaults.contains(W::memoryInfo));
}

TEST(AppSettingProps, OlderKeysStandInOnlyWhereTheCurrentKeyIsAbsent) {
  const QList<QString> agents = defaultUserAgents();
  struct Case {
    const char* json;
    TabAnimation tab;
    bool sidebarExpanded;
    QList<QString> userAgents;
  };
  // An older key counts only if the current key is absent: "tabAnimation": null is present, so
  // isAnimateToPage is ignored and fade stays. An older value of the wrong type is ignored instead
  // of throwing. customUserAgent is trimmed and appended to the defaults, unless it is blank,
  // already listed or userAgents exists.
  const Case cases[] = {
      {R"({})", TabAnimation::fade, true, agents},
      {R"({"isAnimateToPage": true})", TabAnimation::slide, true, agents},
      {R"({"isAnimateToPage": true, "tabAnimation": null})", TabAnimation::fade, true, agents},
      {R"({"isAnimateToPage": "yes"})", TabAnimation::fade, true, agents},
      {R"({"showLabel": false})", TabAnimation::fade, false, agents},
      {R"({"showLabel": false, "sidebarExpanded": true})", TabAnimation::fade, true, agents},
      {R"({"customUserAgent": "  my-agent/1.0 "})", TabAnimation::fade, true,
       agents + QList<QString>{"my-agent/1.0"}},
      {R"({"customUserAgent": "dovad-urudu/v2.4.2"})", TabAnimation::fade, true, agents},
      {R"({"customUserAgent": "   "})", TabAnimation::fade, true, agents},
      {R"({"customUserAgent": 12})", TabAnimation::fade, true, agents},
      {R"({"customUserAgent": "mine", "userAgents": ["only"]})",
       TabAnimation::fade,
       true,
       {"only"}},
  };
  for (const auto& c : cases) {
    const auto props = AppSettingProps::fromJson(parse(c.json));
    EXPECT_EQ(props.tabAnimation, c.tab) << c.json;
    EXPECT_EQ(props.sidebarExpanded, c.sidebarExpanded) << c.json;
    EXPECT_EQ(props.userAgents, c.userAgents) << c.json;
  }
  // Reading an empty object has to agree with the member defaults, which are defined apart from
  // the reader.
  EXPECT_EQ(AppSettingProps::fromJson(parse("{}")), AppSettingProps{});
}

TEST(AppSettingProps, DamagedValuesFallBackOneByOne) {
  // The unknown channel and the filter without a regex are damage; 5000.9 is not, as its fraction
  // is simply cut off.
  const Json stored =
      parse(R"({"updateChannel": "nightly", "autoRun": true, "delayTestTimeout": 5000.9,
      "filters": [{"label": "A", "regex": "a"}, {"label": "B", "regex": "b"}, {"label": "C"},
                  {"label": "D", "regex": "d"}]})");
  EXPECT_THROW(AppSettingProps::fromJson(stored), JsonReadError);
  const auto props = AppSettingProps::safeFromJson(stored);
  EXPECT_EQ(props.updateChannel, UpdateChannel::stable);
  EXPECT_TRUE(props.autoRun);
  EXPECT_EQ(props.delayTestTimeout, 5000);
  // Only C is lost. D moves up to index 2, so the good filters keep their order.
  ASSERT_EQ(props.filters.size(), 3);
  EXPECT_EQ(props.filters[2], (Filter{"D", "d"}));

  // If no filter in the list can be read, the defaults return. An empty list was a valid choice
  // and stays empty.
  EXPECT_EQ(AppSettingProps::safeFromJson(parse(R"({"filters": [{"label": 1}, {"regex": "x"}]})"))
                .filters,
            defaultFilters());
  EXPECT_TRUE(AppSettingProps::safeFromJson(parse(R"({"filters": []})")).filters.isEmpty());
  EXPECT_EQ(AppSettingProps::safeFromJson(Json()), AppSettingProps{});
}

// The time-out reaches the core and the app's own timers: a hostile stored value is refused by
// the strict reader and falls back to the default alone when salvaged.
TEST(AppSettingProps, DelayTestTimeoutIsReadWithinItsBounds) {
  // Covers both sides of the range, the ends of the 64-bit types, doubles too large for an
  // integer, one step above the maximum, and values that are not numbers. A conversion before the
  // range check could wrap or be undefined for some of these.
  const char* hostile[] = {"0", "-1", "-9223372036854775808", "9223372036854775807", "18446744073709551615",
                           "1e300", "-1e300", "3600001", "\"5000\"", "[5000]", "true"};
  for (const char* value : hostile) {
    // autoRun sits beside the bad value to show that the salvage loses nothing else.
    const Json stored = parse((std::string(R"({"autoRun": true, "delayTestTimeout": )") + value + "}").c_str());
    EXPECT_THROW(AppSettingProps::fromJson(stored), JsonReadError) << value;
    const auto props = AppSettingProps::safeFromJson(stored);
    EXPECT_EQ(props.delayTestTimeout, AppSettingProps{}.delayTestTimeout) << value;
    EXPECT_TRUE(props.autoRun) << value;
  }
  try {
    AppSettingProps::fromJson(parse(R"({"delayTestTimeout": 1e300})"));
    // Reached only if the value was accepted; without it a missing exception would pass unnoticed.
    ADD_FAILURE() << "taken";
  } catch (const JsonReadError& e) {
    // The message has to name the allowed range, so the user can correct the value.
    EXPECT_NE(QString::fromUtf8(e.what()).indexOf("1 to 3600000 milliseconds"), -1) << e.what();
  }
  // Both bounds are inclusive, 2500.9 is cut to 2500, and null means unset and gives the default
  // of 8000.
  const struct {
    const char* json;
    qint64 ms;
  } taken[] = {{"1", 1}, {"3600000", 3'600'000}, {"2500.9", 2500}, {"null", 8000}};
  for (const auto& c : taken)
    EXPECT_EQ(AppSettingProps::fromJson(parse((std::string(R"({"delayTestTimeout": )") + c.json + "}").c_str())).delayTestTimeout, c.ms)
        << c.json;
}

TEST(AppSettingProps, WritesTheCurrentKeysOnlyAndReadsBackEqual) {
  // Starts from older keys, so the checks below prove that their values are written under the
  // current names.
  AppSettingProps props =
      AppSettingProps::fromJson(parse(R"({"isAnimateToPage": true, "showLabel": false,
      "customUserAgent": "x", "locale": "ja", "editorFontSize": "extraLarge",
      "tableColumnWidths": {"connections": {"host": 120, "rule": 80.5}}})"));
  const Json json = toJson(props);
  const auto keys = keysOf(json);
  // The count changes with each setting added or removed. The first and last key are pinned too,
  // because the order of writing is part of the format.
  EXPECT_EQ(keys.size(), 31u);
  EXPECT_EQ(keys.front(), "locale");
  EXPECT_EQ(keys.back(), "tableColumnWidths");
  for (const char* older : {"isAnimateToPage", "showLabel", "customUserAgent"})
    EXPECT_FALSE(json.contains(older));
  // Widths are held as floating point, so 120 comes back as 120.0.
  EXPECT_EQ(json["tableColumnWidths"].dump(), R"({"connections":{"host":120.0,"rule":80.5}})");
  EXPECT_EQ(json["dashboardWidgets"][0], "currentOutbound");
  EXPECT_EQ(AppSettingProps::fromJson(json), props);
}

TEST(Filter, BothTextsAreRequired) {
  // null is refused just like a missing text, with no fallback to an empty one.
  for (const char* bad : {R"({"label": "a"})", R"({"regex": "a"})",
                          R"({"label": "a", "regex": null})", R"({"label": "a", "regex": 1})"})
    EXPECT_THROW(Filter::fromJson(parse(bad)), JsonReadError) << bad;
  EXPECT_EQ(toJson(Filter{"L", "R"}).dump(), R"({"label":"L","regex":"R"})");
}

TEST(Filter, DefaultPatternsAreValidAndMatchProxyNames) {
  struct Case {
    const char* name;
    const char* label;  // the filter that matches, or nullptr for none
  };
  // The nullptr rows guard against patterns that are too wide: HKT must not count as HK, nor the
  // "us" inside Russia as US.
  const Case cases[] = {
      {"🇭🇰 HK 01", "Hong Kong"},
      {"HONG KONG Premium", "Hong Kong"},
      {"HKT Relay", nullptr},
      {"台北 02", "Taiwan"},
      {"Tokyo-3", "Japan"},
      {"us-west", "United States"},
      {"Russia 1", nullptr},
      {"UK London", "United Kingdom"},
      {"剩余流量：100", "Remaining Traffic"},
      {"Expires 2025-01-01", "Expiry Date"},
      {"TG group", "Website & Notices"},
  };
  for (const auto& c : cases) {
    QString matched;
    for (const Filter& filter : defaultFilters()) {
      // Built without options, so ignoring case, as us-west needs, has to come from the pattern
      // itself.
      const QRegularExpression re(filter.regex);
      ASSERT_TRUE(re.isValid()) << filter.label.toStdString();
      // The first matching filter wins, but the loop runs on so that each pattern is checked for
      // validity.
      if (matched.isEmpty() && re.match(QString::fromUtf8(c.name)).hasMatch())
        matched = filter.label;
    }
    EXPECT_EQ(matched, c.label ? QString::fromUtf8(c.label) : QString()) << c.name;
  }
}

}  // namespace
}  // namespace ov
