#include "helper/service/hub/helper_requests.h"

#include <gtest/gtest.h>

#include "helper/service/utf8.h"

namespace ovhelper {
namespace {

TEST(HelperRequests, AllowsOnlyLoopbackHostAuthorities) {
  struct Case {
    const char* host;
    bool allowed;
  };
  const Case cases[] = {
      {"127.0.0.1", true},          {"127.0.0.1:8080", true},   {"localhost", true},
      {"localhost:1234", true},     {"LOCALHOST", true},        {"HarbexHelperService", true},
      {"harbexhelperservice:1", true}, {"user:pw@localhost:80", true}, {"localhost:", true},
      {"127.0.0.2", false},         {"[::1]:80", false},        {"[::1]", false},
      {"localhost:80:80", false},   {"", false},                {"localhost:abc", false},
      {"localhost:65536", false},   {"local%68ost", false},     {"localhost/", false},
      {"evil.example", false},      {"localhost.", false},      {"a@b@localhost", false},
      {"[::1", false},              {"localhost ", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isAllowedHost(c.host), c.allowed) << "'" << c.host << "'";
}

TEST(HelperRequests, RecognisesTheJsonMediaType) {
  struct Case {
    const char* type;
    bool json;
  };
  const Case cases[] = {
      {"application/json", true},
      {"Application/JSON", true},
      {"application/json; charset=utf-8", true},
      {"application/json;charset=\"utf-8\"", true},
      {" application/json ", true},
      {"text/plain", false},
      {"application/json-patch+json", false},
      {"application/vnd.api+json", false},
      {"application", false},
      {"application/json; charset", false},
      {"application/json; =x", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isJsonMediaType(c.type), c.json) << "'" << c.type << "'";
}

TEST(HelperRequests, DecodesThePingQuery) {
  struct Case {
    const char* query;
    std::optional<std::string> digest;
  };
  const Case cases[] = {
      {"coreSha256=abc", "abc"},
      {"coreSha256=", ""},
      {"coreSha256", ""},
      {"&&coreSha256=a+b%41&", "a bA"},
      {"coreSha256=%zz%4", "%zz%4"},
      {"core%53ha256=x", "x"},
      {"coreSha256=%FF", "\xEF\xBF\xBD"},
      {"", std::nullopt},
      {"other=1", std::nullopt},
      {"coreSha256=a&other=1", std::nullopt},
      {"coreSha256=a&coreSha256=a", std::nullopt},
      {"coresha256=a", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(decodePingQuery(c.query), c.digest) << "'" << c.query << "'";
}

TEST(HelperRequests, DecodesStrictStartBodies) {
  const std::string address = "\\\\\\\\.\\\\pipe\\\\HarbexCore_x";  // JSON for \\.\pipe\HarbexCore_x
  struct Case {
    std::string body;
    bool valid;
  };
  const Case cases[] = {
      {R"({"address":"a","sessionId":"s"})", true},
      {R"({"sessionId":"s","address":"a"})", true},
      {R"(["a","s"])", true},
      {" {\"address\":\"a\",\"sessionId\":\"s\"} \t\r\n", true},
      {"{\"address\":\"" + address + "\",\"sessionId\":\"s\"}", true},
      {R"({"address":"\u00e9","sessionId":"s"})", true},
      {"", false},
      {"{}", false},
      {R"({"address":"a"})", false},
      {R"({"address":"a","sessionId":"s","extra":1})", false},
      {R"({"address":"a","sessionId":"s","sessionId":"s"})", false},
      {R"({"address":"a","address":"a","sessionId":"s"})", false},
      {R"({"address":"a","sessionId":5})", false},
      {R"({"address":"a","sessionId":null})", false},
      {R"({"address":["a"],"sessionId":"s"})", false},
      {R"(["a"])", false},
      {R"(["a","s","t"])", false},
      {R"(["a",["s"]])", false},
      {R"({"address":"a","sessionId":"s"}x)", false},
      {R"({"address":"a","sessionId":"s"}{})", false},
      {"{\"address\":\"\xC3\",\"sessionId\":\"s\"}", false},
      {"{\"address\":\"a\",\"sessionId\":\"s\"}\xFF", false},
      {R"({"address":"\ud800","sessionId":"s"})", false},
      {"\xEF\xBB\xBF{\"address\":\"a\",\"sessionId\":\"s\"}", false},
      {R"({"address":"a",/*c*/"sessionId":"s"})", false},
      {R"("a")", false},
      // The parser takes a NUL byte for the end of its input; a NUL is never JSON.
      {std::string("{\"address\":\"a\",\"sessionId\":\"s\"}\0", 32), false},
      {std::string("{\"address\":\"a\",\"sessionId\":\"s\"}\0 garbage", 40), false},
      {std::string("{\"address\":\"a\0\",\"sessionId\":\"s\"}", 32), false},
      {std::string("\0{\"address\":\"a\",\"sessionId\":\"s\"}", 32), false},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeStartParams(c.body).has_value(), c.valid) << c.body;
  EXPECT_EQ(decodeStartParams(R"(["a","s"])"), (StartParams{"a", "s"}));
  EXPECT_EQ(decodeStartParams("{\"address\":\"" + address + "\",\"sessionId\":\"s\"}")->address,
            "\\\\.\\pipe\\HarbexCore_x");
}

TEST(HelperRequests, DecodesStrictStopBodies) {
  EXPECT_EQ(decodeStopParams(R"({"sessionId":"s"})"), (StopParams{"s"}));
  EXPECT_EQ(decodeStopParams(R"(["s"])"), (StopParams{"s"}));
  EXPECT_EQ(decodeStopParams("{\"sessionId\":\"s\"}  \n"), (StopParams{"s"}));
  for (const char* bad : {R"({"sessionId":"s"}!)", R"({"sessionId":"s","x":"y"})", R"({"address":"a"})", R"([])",
                          R"(["s","t"])", R"({"sessionId":true})"}) {
    EXPECT_FALSE(decodeStopParams(bad)) << bad;
  }
}

TEST(HelperRequests, ChecksHeaderBytes) {
  EXPECT_TRUE(isVisibleAscii("localhost:80\tx ~"));
  EXPECT_FALSE(isVisibleAscii("localh\xC3\xB6st"));
  EXPECT_FALSE(isVisibleAscii(std::string("a\x01")));
  EXPECT_FALSE(isVisibleAscii("a\x7f"));
}

TEST(Utf8, ReplacesEachIllFormedSubpart) {
  struct Case {
    std::string bytes;
    std::string lossy;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"a\xFF" "b", "a" + r + "b"},
      {"\xE2\x82", r},                     // truncated three-byte character: one subpart
      {"\xE2\x82" "A", r + "A"},
      {"\xED\xA0\x80", r + r + r},         // a surrogate is not a prefix of anything valid
      {"\xC0\xAF", r + r},                 // overlong
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8Lossy(c.bytes), c.lossy);
    EXPECT_EQ(isValidUtf8(c.bytes), c.bytes == c.lossy);
  }
}

TEST(Utf8, ValidatesInParts) {
  const std::string smile = "\xF0\x9F\x98\x80";
  Utf8Validator validator;
  for (char c : smile) {
    EXPECT_FALSE(validator.complete() && c != smile[0]);
    EXPECT_TRUE(validator.feed(std::string(1, c)));
  }
  EXPECT_TRUE(validator.complete());
  EXPECT_FALSE(validator.feed("\x80"));
  validator.reset();
  EXPECT_TRUE(validator.feed("\xE2\x82"));
  EXPECT_FALSE(validator.complete());
  EXPECT_FALSE(validator.feed("A"));
}

}  // namespace
}  // namespace ovhelper
