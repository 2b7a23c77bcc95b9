// What the body section and the timing card decide from a body and two times: the type label,
// the footnote, the bytes per hex line and the two shares of the timing bar.
#include <gtest/gtest.h>

#include <cmath>

#include "app/features/connection/ui/mitm_body.h"
#include "app/features/connection/ui/mitm_timing.h"
#include "app/l10n/locale.h"

namespace ov {
namespace {

// Builds a body that varies in just the fields the label and footnote cases are about. The single
// byte keeps it from being empty, and fields not set here keep their defaults.
MitmBodyContent contentOf(MitmBodyKind kind, Language language = Language::text, MitmBodyFormat format = MitmBodyFormat::plain) {
  MitmBodyContent c;
  c.kind = kind;
  c.language = language;
  c.format = format;
  c.bytes = "x";
  return c;
}

TEST(MitmBodyTexts, TheTypeLabelTakesTheFirstRuleThatApplies) {
  const AppLocalizations l10n = lookupAppLocalizations(Locale{"en", {}, {}});
  struct Case {
    const char* name;
    MitmBodyContent content;
    QString contentType;
    QString label;
  } cases[] = {
      {"protobuf wins over binary", contentOf(MitmBodyKind::binary, Language::text, MitmBodyFormat::protobuf), "", "Protobuf"},
      {"binary", contentOf(MitmBodyKind::binary), "application/octet-stream", "Binary data"},
      {"image", contentOf(MitmBodyKind::image), "image/png", "Image"},
      {"json", contentOf(MitmBodyKind::text, Language::json), "application/json", "JSON"},
      {"javascript", contentOf(MitmBodyKind::text, Language::javaScript), "text/javascript", "JavaScript"},
      {"html in any case", contentOf(MitmBodyKind::text, Language::xml), "Text/HTML; charset=utf-8", "HTML"},
      {"xml without a type", contentOf(MitmBodyKind::text, Language::xml), "", "XML"},
      {"plain text", contentOf(MitmBodyKind::text), "text/plain", "Text"},
  };
  // The order of the rules shows in two pairs of cases. Binary content whose format is protobuf
  // reads "Protobuf", not "Binary data". Language xml reads "HTML" when the Content-Type names it,
  // even as "Text/HTML; charset=utf-8", but "XML" when no type is given.
  for (const Case& c : cases) EXPECT_EQ(mitmBodyTypeLabel(l10n, c.content, c.contentType), c.label) << c.name;
}

TEST(MitmBodyTexts, TheFootnoteSaysWhyTheBodyLooksAsItDoes) {
  const AppLocalizations l10n = lookupAppLocalizations(Locale{"en", {}, {}});
  const QString undecoded = "Could not decode br, so this is the data as it was sent.";
  const QString truncated = "Only the start of this body was recorded.";
  const QString guess = "Read as Protobuf without its schema: field numbers only, and the types are guesses.";
  // Kind and language stay fixed at text, so a changed footnote can come only from the encoding,
  // the cut or the format.
  auto with = [](QString encoding, bool cut, MitmBodyFormat format) {
    MitmBodyContent c = contentOf(MitmBodyKind::text, Language::text, format);
    c.encoding = std::move(encoding);
    c.truncated = cut;
    return c;
  };
  struct Case {
    const char* name;
    MitmBodyContent content;
    // nullopt means no footnote at all, which the comparison keeps apart from an empty one.
    std::optional<QString> footer;
  } cases[] = {
      {"nothing to say", with("", false, MitmBodyFormat::plain), std::nullopt},
      {"truncated", with("", true, MitmBodyFormat::plain), truncated},
      {"undecoded hides truncated", with("br", true, MitmBodyFormat::plain), undecoded},
      {"a protobuf guess", with("", false, MitmBodyFormat::protobuf), guess},
      {"truncated protobuf", with("", true, MitmBodyFormat::protobuf), truncated + u'\n' + guess},
  };
  for (const Case& c : cases) EXPECT_EQ(mitmBodyFooter(l10n, c.content), c.footer) << c.name;
}

TEST(MitmBodyTexts, HexLinesFallBackFromSixteenBytesToFour) {
  // A line of n bytes takes offset digits + 4n + 3 characters; one character is 1 wide here.
  struct Case {
    double width;
    qint64 length;
    // Offsets take six digits for 100 bytes, so 16 bytes need 6 + 64 + 3 = 73, 12 need 57 and 8
    // need 41. One less drops to the next step. Four is the floor even where it does not fit, as
    // at width 5, and a NaN width gives the full 16. With seven digits 16 bytes need 74, so 73
    // holds 12.
    int perLine;
  } cases[] = {
      {73, 100, 16},       {72, 100, 12},   {57, 100, 12},  {56, 100, 8}, {41, 100, 8},
      {40, 100, 4},        {5, 100, 4},     {NAN, 100, 16},
      {73, 16LL << 20, 12},  // 16 MiB: offsets take seven digits
  };
  for (const Case& c : cases) EXPECT_EQ(mitmHexPerLine(c.width, 1, c.length), c.perLine) << c.width << " " << c.length;
}

TEST(MitmBodyTexts, TheTimingBarSplitsTheDurationAtTheFirstByte) {
  struct Case {
    qint64 ttfb, duration;
    // The shares are waiting, then receiving, and they add up to the duration: 400 of 1500 leaves
    // 1100. A first byte outside the range is clamped to it, so neither share goes negative.
    TimingShares shares;
  } cases[] = {
      {400, 1500, {400, 1100}},
      {2000, 1500, {1500, 0}},  // later than the end: all waiting
      {-5, 1500, {0, 1500}},
      {0, 0, {0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(timingSharesOf(c.ttfb, c.duration), c.shares) << c.ttfb << " " << c.duration;
}

}  // namespace
}  // namespace ov
