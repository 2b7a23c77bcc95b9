#include "app/common/http_headers.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

std::optional<QString> nameOf(const char* header) {
  return getFileNameForDisposition(QString::fromUtf8(header));
}

TEST(ContentDisposition, ReadsTheProposedFileName) {
  const struct {
    const char* header;
    std::optional<QString> name;
  } cases[] = {
      {"attachment; filename*=UTF-8''%E8%AE%A2.yaml", QStringLiteral("订.yaml")},
      {"attachment; filename=sub.yaml", QStringLiteral("sub.yaml")},
      {"attachment; filename=\"my sub.yaml\"", QStringLiteral("my sub.yaml")},
      {"attachment; FILENAME=Upper.yaml", QStringLiteral("Upper.yaml")},
      {"attachment; filename=plain.yaml; filename*=UTF-8''pr%C3%A9f%C3%A9r%C3%A9.yaml",
       QStringLiteral("préféré.yaml")},
      // A language tag leaves no two adjacent apostrophes: "filename" or nothing.
      {"attachment; filename*=UTF-8'en'x.yaml; filename=fallback.yaml", QStringLiteral("fallback.yaml")},
      {"attachment; filename*=UTF-8'en'x.yaml", std::nullopt},
      // A broken escape in "filename*" falls back as well.
      {"attachment; filename*=UTF-8''%E8%A; filename=ok.yaml", QStringLiteral("ok.yaml")},
      {"attachment; filename*=UTF-8''%FF%FE.yaml", std::nullopt},
      {"attachment", std::nullopt},
      {"inline; name=x", std::nullopt},
      {"attachment; filename=\"unterminated", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(nameOf(c.header), c.name) << c.header;
  EXPECT_EQ(getFileNameForDisposition(std::nullopt), std::nullopt);
}

TEST(ContentDisposition, HostileNamesCannotLeaveTheirFolder) {
  const struct {
    const char* header;
    std::optional<QString> name;
  } cases[] = {
      {"attachment; filename=\"../../etc/passwd\"", QStringLiteral("etcpasswd")},
      {"attachment; filename*=UTF-8''..%2F..%2Fprofiles%2F1.yaml", QStringLiteral("profiles1.yaml")},
      {"attachment; filename=\"..\\\\..\\\\Windows\\\\x.yaml\"", QStringLiteral("Windowsx.yaml")},
      {"attachment; filename=\"C:\\\\a.yaml\"", QStringLiteral("Ca.yaml")},
      {"attachment; filename*=UTF-8''a%00b%0A%1Bc.yaml", QStringLiteral("abc.yaml")},
      {"attachment; filename*=UTF-8''evil%E2%80%AEexe.yaml", QStringLiteral("evilexe.yaml")},
      {"attachment; filename=\"a<b>c|d?e*f\\\"g.yaml\"", QStringLiteral("abcdefg.yaml")},
      {"attachment; filename=\". . . .\"", std::nullopt},
      {"attachment; filename=\"....\"", std::nullopt},
      {"attachment; filename=\"/\"", std::nullopt},
      {"attachment; filename=\".hidden.yaml. \"", QStringLiteral("hidden.yaml")},
  };
  for (const auto& c : cases) EXPECT_EQ(nameOf(c.header), c.name) << c.header;
}

TEST(HeaderValue, ParsesParametersWithQuotesAndEscapes) {
  const auto v = HeaderValue::parse(QStringLiteral(" attachment ; a=1; B = \"x; \\\"y\\\"\" ; flag; c="));
  ASSERT_TRUE(v);
  EXPECT_EQ(v->value, QStringLiteral("attachment"));
  EXPECT_EQ(v->parameters.value(QStringLiteral("a")), QStringLiteral("1"));
  EXPECT_EQ(v->parameters.value(QStringLiteral("b")), QStringLiteral("x; \"y\""));
  ASSERT_TRUE(v->parameters.contains(QStringLiteral("flag")));
  EXPECT_EQ(v->parameters.value(QStringLiteral("flag")), std::nullopt);
  EXPECT_EQ(v->parameters.value(QStringLiteral("c")), QString());
}

TEST(HttpHeaders, SingleValueRefusesRepeatedHeaders) {
  HttpHeaders headers;
  headers.append("Content-Type", "text/yaml");
  headers.append("Subscription-Userinfo", "upload=1");
  headers.append("subscription-userinfo", "upload=2");
  EXPECT_EQ(headers.singleValue("content-type"), QStringLiteral("text/yaml"));
  EXPECT_EQ(headers.singleValue("content-disposition"), std::nullopt);
  try {
    headers.singleValue("subscription-userinfo");
    ADD_FAILURE();
  } catch (const HttpHeaderException& e) {
    EXPECT_EQ(e.message(), QStringLiteral("The server sent the header \"subscription-userinfo\" more than once"));
  }
}

TEST(RedactUrlCredentials, MasksOnlyTheUserInformation) {
  const struct {
    const char* url;
    const char* shown;
  } cases[] = {
      {"https://user:secret@sub.example.com/path?token=1", "https://***@sub.example.com/path?token=1"},
      {"https://a@b:p@ss@host/x", "https://***@host/x"},
      {"https://host/p@th", "https://host/p@th"},
      {"https://host/?mail=a@b", "https://host/?mail=a@b"},
      {"no url at all", "no url at all"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(redactUrlCredentials(QString::fromUtf8(c.url)), QString::fromUtf8(c.shown)) << c.url;
}

}  // namespace
}  // namespace ov
