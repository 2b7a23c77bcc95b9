// Texts of captured exchanges: times, statuses, paths, action labels, outcomes and row marks.

#include "app/features/connection/mitm_texts.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

const AppLocalizationsEn kExchangeTexts;

TEST(MitmTexts, TimesStatusesAndPaths) {
  struct Millis {
    qint64 ms;
    const char* text;
  };
  // Up to 999 the value is shown in whole milliseconds; from 1000 it is shown in seconds with one
  // decimal, so 61234 becomes 61.2 s and is not split into minutes.
  for (const Millis m : {Millis{0, "0 ms"}, Millis{999, "999 ms"}, Millis{1000, "1.0 s"}, Millis{1500, "1.5 s"},
                         Millis{61234, "61.2 s"}})
    EXPECT_EQ(httpMillisText(m.ms), QLatin1String(m.text)) << m.ms;

  EXPECT_EQ(httpStatusText(502, QStringLiteral("Bad Gateway")), QStringLiteral("502 Bad Gateway"));
  // An empty reason leaves the bare number, with no trailing space.
  EXPECT_EQ(httpStatusText(304, {}), QStringLiteral("304"));
  struct Tone {
    qint64 status;
    RecordTone tone;
  };
  // The values sit on the edges of the ranges: 200 to 299 is success, 400 and above is an error,
  // and the rest is neutral, including 0 and the 3xx code.
  for (const Tone t : {Tone{0, RecordTone::neutral}, Tone{199, RecordTone::neutral}, Tone{200, RecordTone::success},
                       Tone{299, RecordTone::success}, Tone{304, RecordTone::neutral}, Tone{400, RecordTone::error},
                       Tone{502, RecordTone::error}})
    EXPECT_EQ(httpStatusTone(t.status), t.tone) << t.status;

  struct Path {
    const char* url;
    const char* path;
  };
  // The query stays part of the path, even an empty one, and a missing path becomes a slash. Text
  // without a scheme is returned unchanged instead of being guessed at.
  for (const Path p : {Path{"https://example.com", "/"}, Path{"https://example.com/a/b?x=1&y", "/a/b?x=1&y"},
                       Path{"https://example.com/p?", "/p?"}, Path{"example.com/p", "example.com/p"},
                       Path{"not a url", "not a url"}, Path{"https://user@h.example:8443/", "/"}})
    EXPECT_EQ(exchangePathOf(QLatin1String(p.url)), QLatin1String(p.path)) << p.url;
  // The authority keeps the user part, the port and the upper-case H as written. A URL that does
  // not parse has none.
  EXPECT_EQ(urlAuthorityOf(QStringLiteral("https://user@H.example:8443/x")), QStringLiteral("user@H.example:8443"));
  EXPECT_EQ(urlAuthorityOf(QStringLiteral("http://h:port/")), std::nullopt);
}

TEST(MitmTexts, ActionLabelsAndDetails) {
  struct Label {
    const char* kind;
    const char* label;
  };
  // A kind without a label of its own is shown as its raw name, so a new kind still appears in the
  // list.
  for (const Label l : {Label{"url-rewrite", "URL rewrite"}, Label{"header-rewrite", "Header rewrite"},
                        Label{"body-rewrite", "Body rewrite"}, Label{"request-body-mock", "Request body mock"},
                        Label{"map-local", "Map local"}, Label{"script", "Script"}, Label{"other-kind", "other-kind"}})
    EXPECT_EQ(mitmActionLabel(kExchangeTexts, QLatin1String(l.kind)), QLatin1String(l.label)) << l.kind;

  struct Detail {
    const char* kind;
    const char* detail;
    const char* shown;
  };
  // The leading verb is translated only for header-rewrite actions, only when it is known and only
  // when something follows it. The last three rows miss one condition each and come back
  // unchanged. Two different verbs share the text "Regex replace".
  for (const Detail d : {Detail{"header-rewrite", "header-del X-Trace", "Delete X-Trace"},
                         Detail{"header-rewrite", "header-add X-A 1", "Add X-A 1"},
                         Detail{"header-rewrite", "header-replace X-A 2", "Replace X-A 2"},
                         Detail{"header-rewrite", "header-replace-regex X-A a b", "Regex replace X-A a b"},
                         Detail{"header-rewrite", "header-text-replace X-A a b", "Regex replace X-A a b"},
                         Detail{"header-rewrite", "header-del", "header-del"},
                         Detail{"header-rewrite", "header-move X-A", "header-move X-A"},
                         Detail{"url-rewrite", "header-del X-A", "header-del X-A"}})
    EXPECT_EQ(mitmActionDetail(kExchangeTexts, MitmAction{QLatin1String(d.kind), {}, QLatin1String(d.detail), {}}),
              QLatin1String(d.shown))
        << d.detail;
}

TEST(MitmTexts, OutcomeLabels) {
  const QList<QString> details{QStringLiteral("120 ms"), QStringLiteral("5B")};
  // With no status yet, a running exchange shows only its progress; the details wait until it has
  // finished.
  EXPECT_EQ(outcomeLabels(kExchangeTexts, {}, details, true, 0), QList<TonedText>{{QStringLiteral("In progress")}});
  EXPECT_EQ(outcomeLabels(kExchangeTexts, {}, details, false, 502, QStringLiteral("Bad Gateway")),
            (QList<TonedText>{{QStringLiteral("502 Bad Gateway"), RecordTone::error}, {details[0]}, {details[1]}}));
  EXPECT_EQ(outcomeLabels(kExchangeTexts, {}, details, false, 304),
            (QList<TonedText>{{QStringLiteral("304")}, {details[0]}, {details[1]}}));
  // An error text replaces everything else: neither a status nor the details are listed beside it.
  EXPECT_EQ(outcomeLabels(kExchangeTexts, QStringLiteral("reset"), details, false, 0),
            (QList<TonedText>{TonedText{QStringLiteral("reset"), RecordTone::error}}));
  // Once a status is known it comes first even while the exchange is running, and the progress
  // label takes the place of the details.
  EXPECT_EQ(outcomeLabels(kExchangeTexts, {}, details, true, 200),
            (QList<TonedText>{{QStringLiteral("200"), RecordTone::success}, {QStringLiteral("In progress")}}));
}

TEST(MitmTexts, ExchangeMarks) {
  struct Case {
    const char* answer;
    QList<QString> kinds;
    std::optional<QString> mark;
  };
  // The answer supplies the leading label, and the number counts further action kinds. A known
  // answer accounts for one kind, so reject with two kinds gives +1 and redirect with one gives no
  // number. An unknown answer accounts for none, hence custom +1 for a single kind. Without an
  // answer the first kind leads, so three kinds give +2, and no kinds at all give no mark.
  const Case cases[] = {
      {"reject", {"url-rewrite", "header-rewrite"}, QStringLiteral("Rejected +1")},
      {"redirect", {"url-rewrite"}, QStringLiteral("Redirected")},
      {"map-local", {"map-local", "script"}, QStringLiteral("Map local +1")},
      {"script", {}, QStringLiteral("Script response")},
      {"custom", {"url-rewrite"}, QStringLiteral("custom +1")},
      {"", {"script", "url-rewrite", "body-rewrite"}, QStringLiteral("Script +2")},
      {"", {"body-rewrite"}, QStringLiteral("Body rewrite")},
      {"", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    MitmExchangeSummary summary;
    summary.answer = QLatin1String(c.answer);
    summary.actionKinds = c.kinds;
    EXPECT_EQ(exchangeMark(kExchangeTexts, summary), c.mark) << c.answer;
  }
}

}  // namespace
}  // namespace ov
