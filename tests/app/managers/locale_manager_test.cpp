/*
 * Checks which language the views get and when the rest of the app learns of it.
 * AppLocalizationsRoot chooses between the stored setting and the system's list, a Reader below it
 * copies what it sees into a Seen, and LocaleManager publishes the loaded locale to a provider.
 * That publication waits on the app clock, so tests pump to update the views and flush the clock
 * to let the provider follow. The current locale is process-wide and has to be put back after each
 * test.
 */
#include "app/manager/locale_manager.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/providers/app_state.h"
#include "app/tavik_ui/strings/ui_localizations.h"
#include "tests/app/managers/manager_fixture.h"

namespace ov::testing {
namespace {

Locale loc(const char* language, const char* script = "", const char* country = "") {
  return {QString::fromLatin1(language), QString::fromLatin1(script), QString::fromLatin1(country)};
}

// What a view below the root read at its last build.
struct Seen {
  int builds = 0;
  QString localeName, close, uiClose;
};

class Reader final : public tk::StatelessWidget {
 public:
  explicit Reader(Seen* seen) : seen(seen) {}
  // Owned by the test, and written on each build, so it must outlive the mounted tree.
  Seen* seen;
  tk::WidgetRef build(tk::BuildContext& c) const override {
    ++seen->builds;
    const AppLocalizations t = AppLocalizations::of(c);
    seen->localeName = t.localeName();
    seen->close = t.close();
    seen->uiClose = tavik::UiLocalizations::of(c).close();
    return tk::make<tk::SizedBox>(1.0, 1.0);
  }
};

class Localization : public ManagerFixture {
 protected:
  // Restores English, since the locale loaded by a test would otherwise stay current for the tests
  // that run after it.
  ~Localization() override { loadAppLocalizations(loc("en")); }
  void setStoredLocale(std::optional<QString> locale) {
    // Changes a copy of the current settings, so the other fields keep their values. An empty
    // optional means that nothing is stored and the system decides.
    AppSettingProps props = container().read(appSettingProvider);
    props.locale = std::move(locale);
    container().notifier(appSettingProvider).setValue(props);
  }
  tk::WidgetRef root(tk::WidgetRef child, QList<Locale> system) {
    return tk::make<AppLocalizationsRoot>(std::move(child), [system] { return system; });
  }
};

TEST_F(Localization, TheViewsShowTheStoredLanguageElseTheSystemsFallingBackToASupportedOne) {
  struct Case {
    const char* name;
    std::optional<QString> stored;
    QList<Locale> system;
    // The expected language code. It is compared with the locale names and also selects the table
    // that supplies the expected texts.
    const char* table;
  };
  // With nothing stored, the system's list is searched in order for a supported language: pt_BR is
  // skipped and ko_KR gives "ko". A stored value shuts the system out even when it is unsupported,
  // so "de" over a Japanese system gives "en". Region and script are dropped: "zh_Hans_CN" gives
  // "zh".
  const Case cases[] = {
      {"nothing stored, an unsupported system locale", std::nullopt, {loc("pt", "", "BR")}, "en"},
      {"nothing stored, the system's later preference", std::nullopt, {loc("pt", "", "BR"), loc("ko", "", "KR")}, "ko"},
      {"nothing stored, a traditional Chinese system", std::nullopt, {loc("zh", "Hant", "TW")}, "zh"},
      {"stored Japanese over a French system", QStringLiteral("ja"), {loc("fr")}, "ja"},
      {"stored with a region", QStringLiteral("fr_CA"), {}, "fr"},
      {"stored with script and region", QStringLiteral("zh_Hans_CN"), {}, "zh"},
      {"stored unsupported: English, not the system's", QStringLiteral("de"), {loc("ja")}, "en"},
      {"stored empty text", QString(), {loc("es")}, "en"},
      {"stored deprecated code for Hebrew", QStringLiteral("iw"), {loc("ru")}, "en"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Resets the current locale, so the language of the previous case does not carry over into the
    // checks of currentLocale().
    loadAppLocalizations(loc("en"));
    setStoredLocale(c.stored);
    Seen seen;
    tester.pumpWidget(root(tk::make<Reader>(&seen), c.system));
    const AppLocalizations expected = lookupAppLocalizations(loc(c.table));
    EXPECT_EQ(seen.localeName, QString::fromLatin1(c.table));
    EXPECT_EQ(seen.close, expected.close());
    // The UI library's own strings must come from the same language as the app's.
    EXPECT_EQ(seen.uiClose, expected.close());
    // The views' load makes their locale the current one of code without a view.
    EXPECT_EQ(currentLocale(), loc(c.table));
    EXPECT_EQ(formattingLocale(), QString::fromLatin1(c.table));
    // Unmounts the Reader before `seen` goes out of scope at the end of this pass.
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  }
}

TEST_F(Localization, ALanguageSwitchReachesTheViewsAndIsPublishedAfterTheFrame) {
  QList<std::optional<QString>> published;
  auto watching = container().listen(loadedLocaleProvider, [&](const auto&, const std::optional<QString>& next) {
    published.append(next);
  });

  // Outside any scope there is no locale to publish.
  tester.pumpWidget(tk::make<LocaleManager>(tk::make<tk::SizedBox>(0.0, 0.0)));
  clock.flush();
  EXPECT_TRUE(published.isEmpty());

  Seen seen;
  const tk::WidgetRef reader = tk::make<Reader>(&seen);
  const QList<Locale> system = {loc("pt", "", "BR")};
  tester.pumpWidget(root(tk::make<LocaleManager>(reader), system));
  EXPECT_TRUE(published.isEmpty());  // not before the frame's end
  clock.flush();
  EXPECT_EQ(published, (QList<std::optional<QString>>{QStringLiteral("en")}));
  EXPECT_EQ(seen.localeName, QStringLiteral("en"));
  // Baseline for the exact counts below: a language switch may cost one build and an unrelated
  // setting none.
  const int builds = seen.builds;

  setStoredLocale(QStringLiteral("ru"));
  tester.pump();
  EXPECT_EQ(seen.builds, builds + 1);
  EXPECT_EQ(seen.localeName, QStringLiteral("ru"));
  EXPECT_EQ(seen.close, lookupAppLocalizations(loc("ru")).close());
  EXPECT_NE(seen.close, lookupAppLocalizations(loc("en")).close());
  clock.flush();
  EXPECT_EQ(published, (QList<std::optional<QString>>{QStringLiteral("en"), QStringLiteral("ru")}));

  // Another setting that leaves the language alone rebuilds no view.
  AppSettingProps props = container().read(appSettingProvider);
  props.silentLaunch = !props.silentLaunch;
  container().notifier(appSettingProvider).setValue(props);
  tester.pump();
  EXPECT_EQ(seen.builds, builds + 1);

  // Away and back before the publication ran: nothing new is published.
  setStoredLocale(QStringLiteral("ko"));
  tester.pump();
  EXPECT_EQ(seen.localeName, QStringLiteral("ko"));
  // The flush sees only the final "ru", which equals the value already published. The "ko" in
  // between reached the views but not the provider.
  setStoredLocale(QStringLiteral("ru"));
  tester.pump();
  clock.flush();
  EXPECT_EQ(published, (QList<std::optional<QString>>{QStringLiteral("en"), QStringLiteral("ru")}));
  EXPECT_EQ(container().read(loadedLocaleProvider), QStringLiteral("ru"));

  // Back to following the system.
  setStoredLocale(std::nullopt);
  tester.pump();
  clock.flush();
  // The system offers only pt_BR, which is unsupported, so following it means English again.
  EXPECT_EQ(seen.localeName, QStringLiteral("en"));
  EXPECT_EQ(published.last(), QStringLiteral("en"));
  // Ends the subscription while `published`, which its callback writes to, is still alive.
  watching.close();
}

TEST_F(Localization, AViewOutsideTheScopeCannotReadTheAppsTable) {
  bool threw = false;
  class Strict final : public tk::StatelessWidget {
   public:
    explicit Strict(bool* threw) : threw(threw) {}
    bool* threw;
    tk::WidgetRef build(tk::BuildContext& c) const override {
      // Caught inside build, so the failure is reported through the flag instead of escaping from
      // the frame.
      try {
        AppLocalizations::of(c);
      } catch (const std::logic_error&) {
        *threw = true;
      }
      return tk::make<tk::SizedBox>(1.0, 1.0);
    }
  };
  // Pumped without an AppLocalizationsRoot above it, which is the condition that makes the lookup
  // throw.
  tester.pumpWidget(tk::make<Strict>(&threw));
  EXPECT_TRUE(threw);
}

}  // namespace
}  // namespace ov::testing
