/*
 * Tests a locale scope and the free function resolveLocale with a small locale type of its own.
 * Lambda-backed delegates supply two resource types, and a Reader widget below the scope copies
 * what it finds into a Seen that the test body owns, so the assertions after each pump work on
 * plain data. A load counter shared by pointer separates loading a resource from rebuilding the
 * view. The last test uses no widgets and checks locale resolution as a table of preferences and
 * results.
 */
#include "toolkit/widgets/localizations.h"

#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

#include <map>

using namespace tk;

namespace {

// Equality covers all three parts, so "fr" and "fr" with country "CA" are different locales even
// though the delegates below treat them alike.
struct TestLocale {
  QString languageCode, scriptCode, countryCode;
  bool operator==(const TestLocale&) const = default;
};
using Scope = Localizations<TestLocale>;

// An omitted part becomes an empty string; a country without a script therefore needs an explicit
// "" in the middle, as in loc("fr", "", "CA").
TestLocale loc(const char* language, const char* script = "", const char* country = "") {
  return {QString::fromLatin1(language), QString::fromLatin1(script), QString::fromLatin1(country)};
}

// The type itself is the lookup key in Scope::of, which is why Words and Labels are separate
// structs though both hold one string.
struct Words {
  QString hello;
};
struct Labels {
  QString ok;
};

// Words in English and French, counting its loads; `reload` makes it ask for a reload.
std::shared_ptr<const LocalizationsDelegate<TestLocale>> wordsDelegate(int* loads, bool reload = false) {
  // Only the language decides support, so a French locale with any country loads "bonjour". The
  // counter is kept as a raw pointer and must outlive every load.
  return std::make_shared<FunctionLocalizationsDelegate<TestLocale, Words>>(
      [](const TestLocale& l) { return l.languageCode == "en" || l.languageCode == "fr"; },
      [loads](const TestLocale& l) {
        ++*loads;
        return Words{l.languageCode == "fr" ? QStringLiteral("bonjour") : QStringLiteral("hello")};
      },
      [reload] { return reload; });
}

std::shared_ptr<const LocalizationsDelegate<TestLocale>> labelsDelegate(const char* language, const char* ok) {
  // Both strings are converted and captured by value, so the delegate doesn't depend on the
  // caller's pointers. The label is read as UTF-8 because one test passes Japanese text.
  const QString code = QString::fromLatin1(language), text = QString::fromUtf8(ok);
  return std::make_shared<FunctionLocalizationsDelegate<TestLocale, Labels>>(
      [code](const TestLocale& l) { return l.languageCode == code; }, [text](const TestLocale&) { return Labels{text}; });
}

// What a view below the scope read at its last build, and how often it built.
struct Seen {
  int builds = 0;
  std::optional<TestLocale> locale;
  // Empty optionals mean the lookup returned null, which stays distinct from a resource holding an
  // empty string.
  std::optional<QString> hello, ok;
};

class Reader final : public StatelessWidget {
 public:
  explicit Reader(Seen* seen) : seen(seen) {}
  Seen* seen;
  WidgetRef build(BuildContext& c) const override {
    ++seen->builds;
    // The tolerant lookup is needed because this widget is also pumped with no scope above it,
    // where localeOf throws.
    seen->locale = Scope::maybeLocaleOf(c);
    const Words* words = Scope::of<Words>(c);
    const Labels* labels = Scope::of<Labels>(c);
    // Copies the string instead of keeping the pointer, so the result can still be checked after
    // the scope has replaced its resources.
    seen->hello = words ? std::optional(words->hello) : std::nullopt;
    seen->ok = labels ? std::optional(labels->ok) : std::nullopt;
    return make<SizedBox>(1.0, 1.0);
  }
};

}  // namespace

// The reader is created once and kept, so only the scope's notifications rebuild it.
TEST(Localizations, ALocaleChangeReachesTheViewsBelowWithFreshResourcesAndNothingElseDoes) {
  ViewTester tester;
  Seen seen;
  int loads = 0;
  const WidgetRef reader = make<Reader>(&seen);
  const auto words = wordsDelegate(&loads);
  const auto pumpScope = [&](TestLocale locale, Scope::Delegates delegates) {
    tester.pumpWidget(make<Scope>(std::move(locale), std::move(delegates), reader));
  };

  pumpScope(loc("en"), {words});
  EXPECT_EQ(seen.builds, 1);
  EXPECT_EQ(seen.locale, loc("en"));
  EXPECT_EQ(seen.hello, QStringLiteral("hello"));
  EXPECT_EQ(loads, 1);

  // The same locale again (a new scope widget, as an app root's rebuild makes): kept as loaded.
  pumpScope(loc("en"), {words});
  EXPECT_EQ(seen.builds, 1);
  EXPECT_EQ(loads, 1);

  // The country alone makes no difference to the delegate; the language moves from "en" to "fr",
  // giving the second load and the second build.
  pumpScope(loc("fr", "", "CA"), {words});
  EXPECT_EQ(seen.builds, 2);
  EXPECT_EQ(seen.locale, loc("fr", "", "CA"));
  EXPECT_EQ(seen.hello, QStringLiteral("bonjour"));
  EXPECT_EQ(loads, 2);

  // A replacement delegate that asks to reload loads again at the same locale.
  pumpScope(loc("fr", "", "CA"), {wordsDelegate(&loads, true)});
  EXPECT_EQ(loads, 3);
  // The locale is unchanged here, yet the reader rebuilds because its resources were loaded anew.
  EXPECT_EQ(seen.builds, 3);

  // An unsupported locale leaves the scope without those resources, the locale still told.
  pumpScope(loc("de"), {words});
  EXPECT_EQ(seen.locale, loc("de"));
  EXPECT_EQ(seen.hello, std::nullopt);
  // The support check turns "de" down before the load function runs, so the count stays at 3 and
  // the earlier "bonjour" is gone.
  EXPECT_EQ(loads, 3);
}

TEST(Localizations, EachTypeComesFromTheFirstDelegateThatSupportsTheLocale) {
  struct Case {
    const char* name;
    TestLocale locale;
    std::optional<QString> hello, ok;
  };
  const Case cases[] = {
      {"both support en: the first wins", loc("en"), QStringLiteral("hello"), QStringLiteral("OK")},
      {"only the second supports ja", loc("ja"), std::nullopt, QStringLiteral("了解")},
      {"neither supports ko", loc("ko"), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh tester for each case keeps resources of the previous locale from hiding a failed
    // lookup.
    ViewTester tester;
    Seen seen;
    int loads = 0;
    // The delegate order is what is tested: for "en" the first one gives "OK" and the last one's
    // "second" must lose, while for "ja" only the third matches and no Words exist.
    tester.pumpWidget(make<Scope>(
        c.locale, Scope::Delegates{labelsDelegate("en", "OK"), wordsDelegate(&loads), labelsDelegate("ja", "了解"),
                                   labelsDelegate("en", "second")},
        make<Reader>(&seen)));
    EXPECT_EQ(seen.locale, c.locale);
    EXPECT_EQ(seen.hello, c.hello);
    EXPECT_EQ(seen.ok, c.ok);
  }
}

TEST(Localizations, OutsideEveryScopeThereIsNoLocaleAndAskingForOneFails) {
  ViewTester tester;
  Seen seen;
  tester.pumpWidget(make<Reader>(&seen));
  EXPECT_EQ(seen.builds, 1);
  EXPECT_EQ(seen.locale, std::nullopt);
  EXPECT_EQ(seen.hello, std::nullopt);

  // Catches the exception inside its own build and records it in a flag, so the pump itself
  // completes normally.
  class StrictReader final : public StatelessWidget {
   public:
    explicit StrictReader(bool* threw) : threw(threw) {}
    bool* threw;
    WidgetRef build(BuildContext& c) const override {
      try {
        Scope::localeOf(c);
      } catch (const std::logic_error&) {
        *threw = true;
      }
      return make<SizedBox>(1.0, 1.0);
    }
  };
  bool threw = false;
  tester.pumpWidget(make<StrictReader>(&threw));
  EXPECT_TRUE(threw);
}

TEST(Localizations, ResolvingPrefersTheUsersOrderThenLanguageThenRegionThenTheFirstSupported) {
  // List order matters: "en" comes first as the fallback, and plain "zh" precedes "zh" with
  // "Hant", so the script case can't succeed by taking the first language match.
  const QList<TestLocale> supported = {loc("en"), loc("fr"), loc("es"), loc("zh"), loc("zh", "Hant"), loc("pt", "", "BR")};
  struct Case {
    const char* name;
    QList<TestLocale> preferred;
    TestLocale resolved;
  };
  const Case cases[] = {
      {"exact", {loc("es")}, loc("es")},
      {"language of a regional locale", {loc("fr", "", "CA")}, loc("fr")},
      {"script before language", {loc("zh", "Hant", "TW")}, loc("zh", "Hant")},
      {"a region alone does not pick a script", {loc("zh", "", "TW")}, loc("zh")},
      {"the first preferred with a match wins over a later exact one", {loc("fr", "", "CA"), loc("es")}, loc("fr")},
      {"an unsupported first preference passes to the next", {loc("de", "", "DE"), loc("es")}, loc("es")},
      {"region when no language matches", {loc("ca", "", "BR")}, loc("pt", "", "BR")},
      {"nothing matches: the first supported", {loc("de", "", "DE"), loc("ja")}, loc("en")},
      {"no preference: the first supported", {}, loc("en")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(resolveLocale(c.preferred, supported), c.resolved);
  }
  // With nothing supported there is no fallback to return. The template argument is spelled out
  // because it can't be deduced from braced lists.
  EXPECT_THROW(resolveLocale<TestLocale>({loc("en")}, {}), std::logic_error);
}
