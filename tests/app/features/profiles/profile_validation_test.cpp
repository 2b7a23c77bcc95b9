/*
 * Checks the path of a profile edit: the typed name, link and interval are validated, the first
 * problem is reported with its field, and the accepted input is turned into a new profile. A
 * comparison of the old and new profile then tells whether its source changed and needs a
 * download. The functions work on values and return copies, and the messages come from the
 * language strings passed in.
 */
#include "app/features/profiles/profile_validation.h"

#include <gtest/gtest.h>

#include "tests/app/common/editor/qt_print.h"

namespace ov {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

const AppLocalizationsEn checkTexts;

TEST(ValidateProfileName, EmptyIsRefusedSpacesPass) {
  EXPECT_EQ(validateProfileName(checkTexts, {}), u"Please enter the profile name"_s);
  // The name is not trimmed before the check, so spaces alone count as a name.
  EXPECT_EQ(validateProfileName(checkTexts, u"  "_s), std::nullopt);
  EXPECT_EQ(validateProfileName(checkTexts, u"Home"_s), std::nullopt);
}

TEST(ValidateProfileLink, WebAddressesAndShareLinksOnly) {
  const struct {
    std::optional<QString> text;
    std::optional<QString> message;
  } cases[] = {
      {std::nullopt, u"Link cannot be empty"_s},
      {u""_s, u"Link cannot be empty"_s},
      {u"notalink"_s, u"Not a subscription link or a proxy share link"_s},
      {u"vmess://abc"_s, std::nullopt},
      {u"ss://YWVz@127.0.0.1:8388"_s, std::nullopt},
      {u"vmess://abc\nvmess://def"_s, u"Not a subscription link or a proxy share link"_s},
      {u"https://127.0.0.1/sub"_s, std::nullopt},
      {u"ftp://host/x"_s, std::nullopt},
      {u"https://"_s, u"Not a subscription link or a proxy share link"_s},
  };
  for (const auto& c : cases) EXPECT_EQ(validateProfileLink(checkTexts, c.text), c.message) << c.text.value_or(u"<none>"_s).toStdString();
}

TEST(ProfileEditIssue, FirstProblemWins) {
  // The valid starting point: name, address, key, interval text and the auto-update switch. Each
  // case spoils a copy of it.
  const ProfileEditInput good{u"Sub"_s, u"https://127.0.0.1/s"_s, {}, u"60"_s, true};
  // Changes a copy, so one case can't affect the next.
  auto with = [&](auto change) {
    ProfileEditInput in = good;
    change(in);
    return in;
  };
  const struct {
    ProfileType type;
    ProfileEditInput input;
    // With both name and address empty, the name is the one reported: the order is name, address,
    // interval. The address isn't trimmed, so a leading space makes it invalid. An empty interval
    // and a zero one have different messages.
    std::optional<ProfileIssue> issue;
  } cases[] = {
      {ProfileType::url, good, std::nullopt},
      {ProfileType::url, with([](auto& i) { i.label.clear(); i.url.clear(); }),
       ProfileIssue{ProfileField::label, u"Please enter the profile name"_s}},
      {ProfileType::url, with([](auto& i) { i.url.clear(); }), ProfileIssue{ProfileField::url, u"Please enter the profile URL"_s}},
      {ProfileType::url, with([](auto& i) { i.url = u" https://h/s"_s; }),
       ProfileIssue{ProfileField::url, u"Please enter a valid profile URL"_s}},
      {ProfileType::url, with([](auto& i) { i.interval = u"0"_s; }),
       ProfileIssue{ProfileField::autoUpdateInterval, u"Please enter a valid interval"_s}},
      {ProfileType::url, with([](auto& i) { i.interval.clear(); }),
       ProfileIssue{ProfileField::autoUpdateInterval, u"Please enter the auto-update interval"_s}},
      // With the switch off the interval is not looked at.
      {ProfileType::url, with([](auto& i) { i.interval = u"0"_s; i.autoUpdate = false; }), std::nullopt},
      // A file profile stops after the name.
      {ProfileType::file, with([](auto& i) { i.url.clear(); i.interval = u"x"_s; }), std::nullopt},
      {ProfileType::file, with([](auto& i) { i.label.clear(); }), ProfileIssue{ProfileField::label, u"Please enter the profile name"_s}},
  };
  for (const auto& c : cases) {
    const auto issue = profileEditIssue(c.type, c.input, checkTexts);
    EXPECT_EQ(issue, c.issue) << c.input.label.toStdString() << "|" << c.input.url.toStdString() << "|"
                              << c.input.interval.toStdString() << (issue ? " got " + issue->message.toStdString() : "");
  }
}

TEST(EditedProfile, KeyTrimmedNameAndAddressAsTypedIntervalOnlyWhenValid) {
  Profile base = Profile::normal(u"Sub"_s, u"https://127.0.0.1/s"_s, u"AGE-KEY"_s);
  // The extra 30 seconds can't be shown in a field of whole minutes, so they reveal what a round
  // trip through the text does to the stored duration.
  base.autoUpdateDuration = 90min + 30s;
  EXPECT_EQ(intervalText(base.autoUpdateDuration), u"90"_s);

  const Profile same = editedProfile(base, {u"Sub"_s, base.url, u"AGE-KEY"_s, intervalText(base.autoUpdateDuration), true});
  EXPECT_EQ(same.autoUpdateDuration, Duration(90min)) << "the unchanged text stores the whole minutes";
  // The interval has just lost its 30 seconds, yet the source counts as unchanged: a different
  // interval alone asks for no download.
  EXPECT_FALSE(profileSourceChanged(base, same));

  // Only the key is trimmed, and the trimmed key equals the old one, so the padding doesn't count
  // as a new source. The name keeps its spaces.
  const Profile renamed = editedProfile(base, {u" New "_s, base.url, u"  AGE-KEY \t"_s, u"abc"_s, false});
  EXPECT_EQ(renamed.label, u" New "_s);
  EXPECT_EQ(renamed.ageSecretKey, u"AGE-KEY"_s);
  // "abc" can be submitted because the switch is off and the interval isn't validated then; the
  // old duration, with its 30 seconds, must survive it.
  EXPECT_EQ(renamed.autoUpdateDuration, base.autoUpdateDuration) << "an unparsable interval keeps the old one";
  EXPECT_FALSE(renamed.autoUpdate);
  EXPECT_FALSE(profileSourceChanged(base, renamed)) << "a new name needs no download";

  // A different key counts as a new source even with the same address, and in the next check a
  // different address does with the same key.
  EXPECT_TRUE(profileSourceChanged(base, editedProfile(base, {u"Sub"_s, base.url, u"OTHER"_s, u"90"_s, true})));
  EXPECT_TRUE(profileSourceChanged(base, editedProfile(base, {u"Sub"_s, u"https://127.0.0.1/t"_s, u"AGE-KEY"_s, u"90"_s, true})));
}

TEST(EditedProfile, AnUntouchedEmptyKeyKeepsTheLockedOne) {
  Profile base = Profile::normal(u"Sub"_s, u"https://127.0.0.1/s"_s);
  // The base has a locked key but no readable one, so the form's key field starts out empty.
  base.lockedAgeSecretKey = u"sealed-elsewhere"_s;
  // An empty key field must not be taken as a wish to delete the key; otherwise saving any other
  // change would lose the locked one.
  EXPECT_EQ(editedProfile(base, {u"Sub"_s, base.url, {}, u"60"_s, true}).lockedAgeSecretKey, u"sealed-elsewhere"_s);
  const Profile keyed = editedProfile(base, {u"Sub"_s, base.url, u"K"_s, u"60"_s, true});
  // A typed key replaces the locked one, so the two are not kept side by side.
  EXPECT_TRUE(keyed.lockedAgeSecretKey.isEmpty());
}

}  // namespace
}  // namespace ov
