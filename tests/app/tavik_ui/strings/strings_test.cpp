// The kit's words come from the scope above a control, and the emoji scope notifies only when
// its family or its pattern object changes.
#include "app/l10n/locale.h"
#include "app/tavik_ui/strings/emoji_font.h"
#include "app/tavik_ui/strings/ui_localizations.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

// Each call loads and wraps a new object, even for the same language. A test that needs the same
// words object twice has to keep the returned reference, as `english` is kept below.
UiLocalizationsRef wordsOf(const char* language) {
  return std::make_shared<UiLocalizationsOf<ov::AppUiLocalizations>>(
      ov::UiLocalizationsLoader::load(ov::Locale{QString::fromLatin1(language), {}, {}}));
}

TEST(UiLocalizationsTest, ControlsReadTheWordsOfTheLanguageInTheirScope) {
  tk::ViewTester tester(QSizeF(200, 100));
  QStringList seen;
  int builds = 0;
  // The same reader widget goes into each pump, so the build count reflects what the scope above
  // it does rather than a new child.
  auto reader = tk::make<tk::Builder>([&](tk::BuildContext& c) -> tk::WidgetRef {
    ++builds;
    const UiLocalizations& words = UiLocalizations::of(c);
    seen = {words.clearSearch(), words.selectAll(), words.copy(), words.close()};
    return tk::make<tk::SizedBox>(1, 1);
  });
  const UiLocalizationsRef english = wordsOf("en");
  tester.pumpWidget(tk::make<UiLocalizationsScope>(english, reader));
  EXPECT_EQ(seen, (QStringList{"Clear search", "Select all", "Copy", "Close"}));

  // The same words object again is no change; the Japanese table is.
  tester.pumpWidget(tk::make<UiLocalizationsScope>(english, reader));
  // Counted after the repeated pump, so the comparison below measures the change of words object
  // alone, which must cause exactly one build.
  const int before = builds;
  const UiLocalizationsRef japanese = wordsOf("ja");
  tester.pumpWidget(tk::make<UiLocalizationsScope>(japanese, reader));
  EXPECT_EQ(builds, before + 1);
  // The expected words come from the lookup itself, so the test does not depend on the wording of
  // the translation. The final check against the English text catches a fallback to English, which
  // the comparison alone would miss.
  const ov::AppLocalizations ja = ov::lookupAppLocalizations(ov::Locale{"ja", {}, {}});
  EXPECT_EQ(seen, (QStringList{ja.clearSearch(), ja.selectAll(), ja.copy(), ja.close()}));
  EXPECT_NE(seen.front(), QStringLiteral("Clear search"));
}

TEST(UiLocalizationsTest, AControlWithoutAScopeIsAProgrammingError) {
  tk::ViewTester tester(QSizeF(100, 100));
  bool threw = false, empty = false;
  // Both lookups need a build context, so they run inside the builder. The exception is caught
  // there too and does not escape from the build; the flags carry the outcome out.
  tester.pumpWidget(tk::make<tk::Builder>([&](tk::BuildContext& c) -> tk::WidgetRef {
    empty = UiLocalizations::maybeOf(c) == nullptr;
    try {
      (void)UiLocalizations::of(c);
    } catch (const std::logic_error&) {
      threw = true;
    }
    return tk::make<tk::SizedBox>(1, 1);
  }));
  EXPECT_TRUE(empty);
  EXPECT_TRUE(threw);
}

TEST(EmojiFontTest, DependantsRebuildOnlyForAnotherFamilyOrPatternObject) {
  tk::ViewTester tester(QSizeF(100, 100));
  int builds = 0;
  // Starts as a non-empty marker, so an empty family after the first pump proves that the reader
  // ran and found no scope.
  QString family = QStringLiteral("unset");
  auto reader = tk::make<tk::Builder>([&](tk::BuildContext& c) -> tk::WidgetRef {
    ++builds;
    const EmojiFont* scope = EmojiFont::of(c);
    family = scope ? scope->fontFamily : QString();
    return tk::make<tk::SizedBox>(1, 1);
  });
  tester.pumpWidget(tk::make<tk::Center>(reader));
  EXPECT_TRUE(family.isEmpty()) << "no scope: no emoji family";

  const auto pattern = std::make_shared<const QRegularExpression>(QStringLiteral("\\p{Extended_Pictographic}"));
  // Copying the expression gives an equal pattern at another address. The scope compares the
  // pointers, so this counts as a change.
  const auto samePattern = std::make_shared<const QRegularExpression>(*pattern);
  struct Step {
    const char* family;
    std::shared_ptr<const QRegularExpression> pattern;
    bool rebuilds;
  } steps[] = {
      {"Twemoji", pattern, true},       // the scope arrives
      {"Twemoji", pattern, false},      // equal family, same pattern object
      {"Noto Color Emoji", pattern, true},
      {"Noto Color Emoji", samePattern, true},  // an equal pattern, but another object
  };
  // The steps build on each other: each is compared with the scope left by the step before it, so
  // their order matters.
  for (const Step& s : steps) {
    const int before = builds;
    tester.pumpWidget(tk::make<tk::Center>(tk::make<EmojiFont>(QString::fromLatin1(s.family), s.pattern, reader)));
    EXPECT_EQ(builds > before, s.rebuilds) << s.family;
    EXPECT_EQ(family, QString::fromLatin1(s.family));
  }
}

}  // namespace
}  // namespace tavik
