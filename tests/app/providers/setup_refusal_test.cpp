// A refusal of the core read in the user's terms: the rule the core names by its place in the
// rules it read is found where the user wrote it, with the page to fix it on; a line of the
// configuration written for the core never shows.

#include "app/providers/actions/setup_refusal.h"

#include <gtest/gtest.h>

#include "app/core/core_method.h"
#include "app/l10n/locale.h"

namespace ov {
namespace {

using namespace Qt::StringLiterals;

// The default message carries a line number, so a case whose expected text lacks it proves that
// the reason from the details was used; only the case with empty details shows the message itself.
std::exception_ptr refusal(Json details, const QString& message = u"refused (line 101)"_s) {
  return std::make_exception_ptr(CoreMethodException(u"config_rejected"_s, message, std::move(details)));
}

// Details as for a rule whose target is unknown; index counts from 0 over the rules that were
// read.
Json unknownTarget(int index, const char* rule, const char* target) {
  return {{"rule", rule}, {"index", index}, {"target", target}, {"reason", "names unknown proxy"}};
}

// Ids given: a new id would read the real clock, and later tests run on a fake one from 2024.
Rule addedRule(const QString& line, qint64 id, std::optional<qint64> profileId) {
  Rule rule = Rule::parse(line, id);
  rule.profileId = profileId;
  return rule;
}

// Runs each refusal through refusalInUserTerms and compares the whole sentence. The index decides
// the page: rules from modules or added rules come first, and what lies past them belongs to the
// profile. For custom, index 3 less the modules' two gives 1, its second own rule; index 1 is
// below two, so it is a module's.
TEST(SetupRefusal, TheRuleIsNamedAsWrittenWithThePageToFixItOn) {
  const AppLocalizations t = lookupAppLocalizations(Locale{"en", {}, {}});
  // The 2 counts the module rules placed ahead of the profile's own list.
  const SetupRuleOrigins custom{ProfileType::custom, false, 2,
                                {Rule::parse(u"DSCP,64,Auto", 1), Rule::parse(u"DOMAIN,missing.test,NOPE", 2)}};
  // Index 0 and 1 fall on these two added rules and index 2 is past both, so it belongs to the
  // file. The profile id chooses between the pages: 7 leads to Extend, none to the advanced
  // configuration.
  const SetupRuleOrigins plain{ProfileType::file, false, 0,
                               {addedRule(u"DOMAIN,mine.test,Gone"_s, 3, 7), addedRule(u"DOMAIN,all.test,Gone"_s, 4, std::nullopt)}};
  // Only the script flag differs, so the same index 2 now points to the script page instead of the
  // file.
  SetupRuleOrigins scripted = plain;
  scripted.script = true;
  const struct {
    const char* name;
    Json details;
    SetupRuleOrigins origins;
    // With profileFile the index counts within the file alone: 0 is the file's first rule,
    // although plain has an added rule at 0.
    RefusedRead read;
    QString expected;
  } cases[] = {
      {"a custom profile's own rule, after the modules' two", unknownTarget(3, "DOMAIN,missing.test,NOPE", "NOPE"), custom,
       RefusedRead::setup,
       u"The rule “DOMAIN,missing.test,NOPE” (Edit › Rule) names “NOPE”, which is not a proxy or proxy group of the profile."_s},
      {"a module's rule", unknownTarget(1, "DOMAIN,m.test,X", "X"), custom, RefusedRead::setup,
       u"The rule “DOMAIN,m.test,X” (an enabled MITM module) names “X”, which is not a proxy or proxy group of the profile."_s},
      {"the profile's added rule", unknownTarget(0, "DOMAIN,mine.test,Gone", "Gone"), plain, RefusedRead::setup,
       u"The rule “DOMAIN,mine.test,Gone” (Extend › Added rules) names “Gone”, which is not a proxy or proxy group of the profile."_s},
      {"a global added rule", unknownTarget(1, "DOMAIN,all.test,Gone", "Gone"), plain, RefusedRead::setup,
       u"The rule “DOMAIN,all.test,Gone” (Advanced configuration › Added rules) names “Gone”, which is not a proxy or proxy group of the profile."_s},
      {"a rule of the profile's file, after the added ones", unknownTarget(2, "DOMAIN,f.test,Gone", "Gone"), plain,
       RefusedRead::setup,
       u"The rule “DOMAIN,f.test,Gone” (Edit › Profile) names “Gone”, which is not a proxy or proxy group of the profile."_s},
      {"a rule the profile's script gave", unknownTarget(2, "DOMAIN,s.test,Gone", "Gone"), scripted, RefusedRead::setup,
       u"The rule “DOMAIN,s.test,Gone” (Extend › Script) names “Gone”, which is not a proxy or proxy group of the profile."_s},
      {"the file read alone: its own index", unknownTarget(0, "DOMAIN,f.test,Gone", "Gone"), plain, RefusedRead::profileFile,
       u"The rule “DOMAIN,f.test,Gone” (Edit › Profile) names “Gone”, which is not a proxy or proxy group of the profile."_s},
      {"an unreadable rule", {{"rule", "DSCP,64,Auto"}, {"index", 2}, {"problem", "DSCP is 0 to 63"}}, custom,
       RefusedRead::setup, u"The rule “DSCP,64,Auto” (Edit › Rule) cannot be read: DSCP is 0 to 63"_s},
      {"no rule at setup: the reason without its line", {{"reason", "proxy \"a\" needs a server and a port"}}, custom,
       RefusedRead::setup, u"proxy \"a\" needs a server and a port"_s},
      {"no rule in the profile's file", {{"reason", "mode \"x\" is not rule, global or direct"}}, plain,
       RefusedRead::profileFile, u"The profile's file (Edit › Profile) cannot be used: mode \"x\" is not rule, global or direct"_s},
      {"no details: the core's message", Json(), plain, RefusedRead::setup, u"refused (line 101)"_s},
  };
  for (const auto& c : cases) {
    const std::optional<QString> shown = refusalInUserTerms(refusal(c.details), c.origins, c.read, t);
    // ASSERT leaves the test here, because the next line dereferences the optional.
    ASSERT_TRUE(shown) << c.name;
    EXPECT_EQ(shown->toStdString(), c.expected.toStdString()) << c.name;
  }
  // Not the core's refusal: the caller words it.
  EXPECT_FALSE(refusalInUserTerms(std::make_exception_ptr(CoreMethodException(u"transport_error"_s, u"gone"_s)), plain,
                                  RefusedRead::setup, t));
  // An exception of another type must also give an empty result rather than escape.
  EXPECT_FALSE(refusalInUserTerms(std::make_exception_ptr(std::runtime_error("x")), plain, RefusedRead::setup, t));
}

}  // namespace
}  // namespace ov
