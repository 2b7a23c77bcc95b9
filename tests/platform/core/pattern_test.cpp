// Patterns written by users and providers against names from clients and subscriptions: hostile
// pairs finish, the lookaround that name filters use still works, and what cannot run is refused
// by name.

#include <gtest/gtest.h>

#include "platform/core/lib/route/pattern.h"
#include "platform/core/lib/route/rules.h"

#include "core_fixture.h"

namespace ovplat::core {
namespace {

TEST(Pattern, HostilePatternsAndTextsFinish) {
  // Twenty-nine letters can be split into runs in 2^28 ways, about 268 million. An engine that
  // backtracks through "^(a+)+$" tries them all before the "!" makes it give up.
  const std::string as29(29, 'a');
  // The long texts also rule out an engine that recurses once per character, which would need some
  // 40000 nested calls here.
  const std::string longHost = std::string(40000, 'a') + ".example.com";
  const std::string longName = std::string(30000, 'x') + " HK 01";
  const struct {
    std::string pattern, text;
    bool matches;
  } cases[] = {
      {"^(a+)+$", as29 + "!", false},  // exponential for a backtracking engine
      {"^(a+)+$", as29, true},
      {"(x+x+)+y", longName, false},
      {"^([a-z0-9-]+\\.)*example\\.com$", longHost, true},
      {"^([a-z0-9-]+\\.)*example\\.org$", longHost, false},
      {"(.*a){20}", std::string(30000, 'a'), true},
      {"(?i)(?<![a-z])hk(?![a-z])", longName, true},
      {"(?i)expir|traffic|(?<![a-z])tg(?![a-z])", longName, false},
  };
  // The message gives only the size of the text, which can be 40012 bytes long.
  for (const auto& c : cases)
    EXPECT_EQ(Pattern::compile(c.pattern).search(c.text), c.matches) << c.pattern << " on " << c.text.size() << " bytes";
}

// The lookarounds check the one character beside the match and follow the case flag: "THK" fails
// because the "T" counts as a letter under "(?i)", while "x-hk" passes on its hyphen. In "usb" the
// optional "a" is absent and the "b" blocks the match after "us". A lookbehind binds only its own
// alternative, so "1foo" matches where "1bar" does not.
TEST(Pattern, CaseAndEdgeLookaroundsMatchAsWritten) {
  const struct {
    std::string pattern, text;
    bool matches;
  } cases[] = {
      {"(?i)HONG\\s*KONG", "hong  kong 01", true},
      {"HONG", "hong", false},  // without "(?i)" case counts
      {"(?i)[^a-z]hk", "AHK", false},
      // A one-character lookbehind at the start and lookahead at the end of an alternative.
      {"(?i)🇭🇰|港|(?<![a-z])hk(?![a-z])|hong\\s*kong", "HK 01", true},
      {"(?i)🇭🇰|港|(?<![a-z])hk(?![a-z])|hong\\s*kong", "🇭🇰 01", true},
      {"(?i)🇭🇰|港|(?<![a-z])hk(?![a-z])|hong\\s*kong", "x-hk", true},
      {"(?i)🇭🇰|港|(?<![a-z])hk(?![a-z])|hong\\s*kong", "Shkx", false},
      {"(?i)🇭🇰|港|(?<![a-z])hk(?![a-z])|hong\\s*kong", "THK", false},
      {"(?i)🇭🇰|港|(?<![a-z])hk(?![a-z])|hong\\s*kong", "hkg", false},
      {"(?<![a-z])(uk|gb)(?![a-z])", "uk-1", true},
      {"(?<![a-z])(uk|gb)(?![a-z])", "UK-1", false},
      {"(?<![a-z])(uk|gb)(?![a-z])", "duke", false},
      {"(?i)(?<![a-z])usa?(?![a-z])", "USA 1", true},
      {"(?i)(?<![a-z])usa?(?![a-z])", "us", true},
      {"(?i)(?<![a-z])usa?(?![a-z])", "usb", false},
      {"foo|(?<!\\d)bar", "1bar", false},
      {"foo|(?<!\\d)bar", "xbar", true},
      {"foo|(?<!\\d)bar", "1foo", true},
      {"(?<=-)x", "a-x", true},
      {"(?<=-)x", "ax", false},
      {"x(?=\\d)", "x1", true},
      {"x(?=\\d)", "xa", false},
      {"x(?!\\.)", "x.", false},
      {"x(?![^0-9])", "x", true},  // the end of the text is no character of the class
      {"[(?=]x", "=x", true},      // inside a class the text is no lookaround
  };
  for (const auto& c : cases) EXPECT_EQ(Pattern::compile(c.pattern).search(c.text), c.matches) << c.pattern << " on " << c.text;
}

// Lookarounds run only at the edges of an alternative: one followed or preceded by more pattern,
// or one with a quantifier, is refused like the constructs that are never supported. Plain syntax
// errors take the same way out.
TEST(Pattern, WhatCannotRunIsRefusedByName) {
  const struct {
    std::string pattern, named;
  } cases[] = {
      {"(a)\\1", "the backreference \"\\1\" is not supported"},
      {"foo(?=bar)baz", "the lookahead \"(?=\" is not supported"},
      {"(?<!ab)c", "the negative lookbehind \"(?<!\" is not supported"},
      {"a(?<![a-z])b", "the negative lookbehind \"(?<!\" is not supported"},  // not at the start
      {"(?<![a-z])+x", "the negative lookbehind \"(?<!\" is not supported"},
      {"(?>a)b", "the atomic group \"(?>\" is not supported"},
      {"a++", "the possessive quantifier \"++\" is not supported"},
      {"^(a|b", "missing )"},
      {"[z-a]", "invalid character class range"},
      {"a{1001}", "invalid repetition size"},
  };
  for (const auto& c : cases) {
    // error() returns the reason as text and an empty string for a usable pattern, while compile()
    // throws for the same patterns. Both are checked so that they cannot drift apart.
    const std::string error = Pattern::error(c.pattern);
    EXPECT_NE(error.find(c.named), std::string::npos) << c.pattern << ": " << error;
    EXPECT_THROW(Pattern::compile(c.pattern), std::invalid_argument) << c.pattern;
  }
  EXPECT_EQ(Pattern::error("(?i)ok|fine"), "");
}

TEST(Pattern, RegexRulesMatchLongNamesAndRefuseWhatCannotRun) {
  const std::string longHost = std::string(40000, 'a') + ".example.com";
  // match() returns the index of the first rule that applies, so the order matters: 0 is the
  // hostile host pattern, 1 the domain, 2 the process name and 3 the catch-all.
  const std::vector<Rule> rules = {parseRule("DOMAIN-REGEX,^(a+)+$,REJECT"), parseRule("DOMAIN-REGEX,(?i)^([a-z]+\\.)*EXAMPLE\\.com$,A"),
                                   parseRule("PROCESS-NAME-REGEX,^(x+x+)+y$,B"), parseRule("MATCH,C")};
  const RuleMatcher matcher(rules);
  // The name is all "x" with no "y" at its end, so rule 2 has to read all 30000 characters and
  // still fail.
  const ProcessInfo program{std::string(30000, 'x'), "/usr/bin/x", 1000};
  MatchInput in;
  // The process is supplied through a callback that returns a pointer, so program must outlive
  // every match made with this input.
  in.process = [&program] { return &program; };
  in.host = longHost;
  // Rule 0 fails at the first dot. Rule 1 takes the 40000 letters as one label and matches
  // "example.com" despite the capitals in the pattern.
  EXPECT_EQ(matcher.match(in), 1u);
  const std::string as29 = std::string(29, 'a') + "!";
  // The "!" defeats rule 0, and there is no ".com" for rule 1.
  in.host = as29;
  EXPECT_EQ(matcher.match(in), 3u);  // past the hostile pattern and the process name

  // The refusal comes from parseRule() itself, before a matcher is built, and an exception of
  // another type would escape the catch and fail the test.
  for (const char* text : {"DOMAIN-REGEX,(a)\\1,A", "PROCESS-PATH-REGEX,x(?=y)z,A", "DOMAIN-REGEX,a++,A"}) {
    try {
      parseRule(text);
      ADD_FAILURE() << text << " was taken";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find("is not supported"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace ovplat::core

namespace ovcoretest {
namespace {

TEST(FilterValidate, RefusesByNameWhatTheFiltersCannotRun) {
  PipeHarness pipe;
  // Only the filters that fail are reported, each with its position in the list sent: entries 0
  // and 3 are fine, so the two issues carry 1 and 2.
  const Json issues = pipe.result("filter.validate", {{"filters",
                                                       {"(?i)🇭🇰|港|(?<![a-z])hk(?![a-z])|hong\\s*kong", "(a)\\1",
                                                        "(?i)x(?=y)z", "(?i)剩余|剩餘|已用|流量\\s*[:：]|traffic|remaining"}}});
  ASSERT_EQ(issues.size(), 2u) << issues.dump();
  EXPECT_EQ(issues[0]["index"], 1);
  EXPECT_EQ(issues[0]["message"], "invalid pattern: the backreference \"\\1\" is not supported");
  EXPECT_EQ(issues[1]["index"], 2);
  EXPECT_NE(issues[1]["message"].get<std::string>().find("the lookahead \"(?=\" is not supported"), std::string::npos);
}

TEST_F(CoreTest, ARegexRuleThatCannotRunRefusesTheProfile) {
  setup("rules:\n  - MATCH,DIRECT\n");
  // The rule is a plain YAML scalar, in which a backslash is an ordinary character, so the pattern
  // arrives as "^(.)\1$".
  const std::string path = dir.write("bad.yaml", "rules:\n  - DOMAIN-REGEX,^(.)\\1$,REJECT\n  - MATCH,DIRECT\n");
  const Json reply = pipe.call("config.setup", {{"base", {{"path", path}, {"overlay", ""}}}, {"selected-map", Json::object()}, {"options", Json::object()}});
  EXPECT_EQ(reply["error"]["code"], "config_rejected");
  EXPECT_NE(reply["error"]["message"].get<std::string>().find("the backreference \"\\1\" is not supported"), std::string::npos) << reply.dump();
  // The refused profile has two rules and the first one had one, so a count of 1 shows which of
  // them is in force.
  EXPECT_EQ(pipe.result("rule.list")["rules"].size(), 1u);  // the previous configuration serves on
}

}  // namespace
}  // namespace ovcoretest
