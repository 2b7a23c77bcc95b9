#include "app/models/mitm_modules/loon_rewrite.h"

#include <gtest/gtest.h>

#include "tests/app/models/qt_printers.h"

namespace ov {
namespace {

LoonRewrite translated(const char* line) {
  const auto r = translateLoonRewrite(QString::fromUtf8(line));
  if (const auto* ok = std::get_if<LoonRewrite>(&r)) return *ok;
  ADD_FAILURE() << "not translated: " << line;
  return {};
}

std::optional<LoonRewriteFailure> failureOf(const char* line) {
  const auto r = translateLoonRewrite(QString::fromUtf8(line));
  if (const auto* f = std::get_if<LoonRewriteFailure>(&r)) return *f;
  return std::nullopt;
}

enum class Out { url, header, body };

QList<QString> linesOf(const LoonRewrite& r, Out o) {
  return o == Out::url ? r.urlRewrites : o == Out::header ? r.headerRewrites : r.bodyRewrites;
}

TEST(LoonRewrite, ProgramsBecomeTheCoresRewriteLines) {
  const struct {
    const char* line;
    Out out;
    QList<QString> expected;
  } cases[] = {
      // A captured URL group is "$1" in a URL replacement and a redirect.
      {R"~(request if ${url} ~= /^\/api\/(\d+)/ as m then url.replace("/new/${m.1}"))~", Out::url,
       {R"~(^\/api\/(\d+) /new/$1 header)~"}},
      {R"~(request if ${url} ~= /^\/a\/(\d+)/ as m then redirect(302, "https://b.test/${m.1}?x=${m.12}"))~", Out::url,
       {R"~(^\/a\/(\d+) https://b.test/$1?x=$12 302)~"}},
      {R"~(request if ${url} ~= /^\/api\/(\d+)/ as m then request.header.add("X-A", "1"))~", Out::header,
       {R"~(http-request ^\/api\/(\d+) header-add X-A 1)~"}},
      // Method tests become a request-head pattern; reject(200) there is a URL-and-head rewrite.
      {R"~(request if ${request.method} == "GET" then reject(200))~", Out::url, {R"~(^ "^(?=GET )" url-and-header reject-200)~"}},
      {R"~(request if ${url} ~= /a/ && (${request.method} == "GET" || ${request.method} == "POST") then reject(200))~",
       Out::url, {R"~(a "^(?:(?=GET )|(?=POST ))" url-and-header reject-200)~"}},
      {R"~(request if ${url} ~= /a/ && ${request.method} == "GET" then redirect(307, "https://b") | url.replace("c d"))~",
       Out::url,
       {R"~(a "^(?=GET )" url-and-header 307 https://b)~", R"~(a "^(?=GET )" url-and-header header "c d")~"}},
      {R"~(request if ${request.method} ~= /^P/ then reject_img(200))~", Out::url,
       {R"~(^ "^(?=(?:P)[^ ]* )" url-and-header reject-img)~"}},
      // Several URL tests are lookaheads over the URL; flags scope the expression.
      {R"~(request if ${url} ~= /a/i && ${url} == "https://x/?q" then url.replace("z"))~", Out::url,
       {R"~(^(?=[\s\S]*?(?:(?i:a)))(?=[\s\S]*?(?:^https\:\/\/x\/\?q$)) z header)~"}},
      // Header tests: names in any letter case, the value pattern reaching to its anchors.
      {R"~(response if ${response.header["Content-Type"]} ~= /json$/ then response.header.set("X", "1"))~", Out::header,
       {R"~(http-response ^ response-head "^(?=[\s\S]*\r\n(?i:Content\-Type): [^\r\n]*(?:json)\r\n)" header-del X)~",
        R"~(http-response ^ response-head "^(?=[\s\S]*\r\n(?i:Content\-Type): [^\r\n]*(?:json)\r\n)" header-add X 1)~"}},
      {R"~(request if ${url} ~= /a/ then request.header.del(["A", "B"]))~", Out::header,
       {"http-request a header-del A", "http-request a header-del B"}},
      {R"~(request if ${url} ~= /a/ then request.header.replace(`User-Agent`, /x/i, "y z") | request.header.add(["A", "B"], ["1", "2"]))~",
       Out::header,
       {R"~(http-request a header-replace-regex User-Agent (?i:x) "y z")~", "http-request a header-add A 1",
        "http-request a header-add B 2"}},
      {R"~(response if ${url} ~= /a/ && ${response.status} == 404 then response.body.replace(/x y/, "v"))~", Out::body,
       {R"~(http-response a response-head "^(?=\S+ 404(?: |\r\n))" "x y" v)~"}},
      {R"~(request if ${url} ~= /a/ then request.json.add("a.b-c", 1) | request.json.delete("x[0]") | request.json.jq(".a |= 1"))~",
       Out::body, {R"~(http-request-jq a .a."b-c" = 1)~", "http-request-jq a del(.x[0])", "http-request-jq a .a |= 1"}},
      {R"~(response if ${url} ~= /a/ then response.json.replace("x", "v\"w") | response.json.add("y", {"k": [1]}))~", Out::body,
       {R"~(http-response-jq a if .x != null then .x = "v\"w" else . end)~", R"~(http-response-jq a .y = {"k": [1]})~"}},
  };
  for (const auto& c : cases) EXPECT_EQ(linesOf(translated(c.line), c.out), c.expected) << c.line;
}

TEST(LoonRewrite, LocalAnswersAndScripts) {
  using P = OrderedMap<QString, QString>;
  const struct {
    const char* line;
    QList<LoonMock> mocks;
    QList<LoonMock> requestMocks;
  } cases[] = {
      {R"~(request if ${request.method} == "GET" then reject(403))~",
       {{"^(?=GET )", P{{"data-type", "text"}, {"data", ""}, {"status-code", "403"}}, "^"}},
       {}},
      {R"~(request if ${url} ~= /a/ || ${url} ~= /b/ then reject_dict(200))~",
       {{std::nullopt,
         P{{"data-type", "text"}, {"data", "{}"}, {"status-code", "200"}, {"header", "Content-Type:application/json"}},
         R"~((?:^(?=[\s\S]*?(?:a)))|(?:^(?=[\s\S]*?(?:b))))~"}},
       {}},
      {R"~(request if ${url} ~= /a/ then reject(200, "gone") | reject_img(200) | reject_array(204))~",
       {{std::nullopt, P{{"data-type", "text"}, {"data", "gone"}, {"status-code", "200"}}, "a"},
        {std::nullopt, P{{"data-type", "tiny-gif"}, {"status-code", "200"}}, "a"},
        {std::nullopt,
         P{{"data-type", "text"}, {"data", "[]"}, {"status-code", "204"}, {"header", "Content-Type:application/json"}},
         "a"}},
       {}},
      {R"~(response if ${url} ~= /a/ then response.body.mock("json", "{}") | response.body.mock_file("PNG", "p.png", 201, false))~",
       {{std::nullopt, P{{"data-type", "text"}, {"data", "{}"}, {"header", "Content-Type:application/json"}}, "a"},
        {std::nullopt, P{{"data-type", "file"}, {"data", "p.png"}, {"status-code", "201"}, {"header", "Content-Type:image/png"}},
         "a"}},
       {}},
      {R"~(request if ${url} ~= /a/ && ${request.method} == "POST" then request.body.mock("bin", "aGk=", true))~",
       {},
       {{"^(?=POST )", P{{"data-type", "base64"}, {"data", "aGk="}}, "a"}}},
  };
  for (const auto& c : cases) {
    const LoonRewrite r = translated(c.line);
    EXPECT_EQ(r.mocks, c.mocks) << c.line;
    EXPECT_EQ(r.requestMocks, c.requestMocks) << c.line;
  }

  const LoonRewrite s = translated(R"~(request if ${url} ~= /a/ then script("a.js") with tag=x, timeout=5, requires_body=true)~");
  ASSERT_EQ(s.scripts.size(), 1);
  EXPECT_EQ(s.scripts[0].path, "a.js");
  EXPECT_EQ(s.scripts[0].tag, "x");
  EXPECT_EQ(s.scripts[0].fields,
            (P{{"type", "http-request"}, {"pattern", "a"}, {"requires-body", "true"}, {"timeout", "5"}}));

  const LoonRewrite h = translated(
      R"~(response if ${url} ~= /a b/ && ${response.status} == 200 then script(["a.js", "b.js"], ["x", "y"]) with enable=false)~");
  ASSERT_EQ(h.scripts.size(), 2);
  for (const LoonScript& one : h.scripts) {
    EXPECT_EQ(one.fields.value("pattern"), "a b");  // as written, not in the field form
    EXPECT_EQ(one.fields.value("response-head"), R"~(^(?=\S+ 200(?: |\r\n)))~");
    EXPECT_EQ(one.fields.value("enable"), "false");
  }
  EXPECT_EQ(h.scripts[1].fields.value("argument"), "y");
}

TEST(LoonRewrite, WhatCannotBeReadOrExpressedIsAFailureValue) {
  using F = LoonRewriteFailure;
  const struct {
    const char* line;
    F failure;
  } cases[] = {
      {R"~(request if ${url} ~= /a/ || ${request.method} == "GET" then reject(200))~", F::unsupported},
      {R"~(request if ${response.status} == 200 then reject(200))~", F::unreadable},
      {R"~(request if ${request.body} ~= /a/ then reject(200))~", F::unsupported},
      {R"~(request if ${request.headers} ~= /a/ then reject(200))~", F::unreadable},
      {R"~(response if ${response.status} == 404 then response.body.mock("json", "{}"))~", F::unreadable},
      {R"~(response if ${response.status} == 404 then url.replace("x"))~", F::unsupported},
      {R"~(request if ${url} ~= /(\d+)/ as m then request.header.add("X-A", "${m.1}"))~", F::unsupported},
      {R"~(request if ${url} ~= /a/ as m && ${url} ~= /b/ then reject(200))~", F::unsupported},
      {R"~(request if ${request.method} == "GET" as m then reject(200))~", F::unsupported},
      {R"~(request if ${url} ~= /a/ then request.header.add(["A", "B"], ["1"]))~", F::unreadable},
      {R"~(request if ${url} ~= /a/ then request.header.add(["A"], "1"))~", F::unreadable},
      {R"~(request if ${url} ~= /a/ then request.header.add("A"))~", F::unsupported},
      {R"~(request if ${url} ~= /a/ then request.header.add(A, "1"))~", F::unreadable},
      {R"~(request if ${url} ~= /a/ then request.teleport("A"))~", F::unsupported},
      {R"~(request if ${url} ~= /a/ then response.header.add("A", "1"))~", F::unreadable},
      {R"~(request if ${url} ~= /a/ then redirect(301, "x"))~", F::unreadable},
      {R"~(request if ${url} ~= /a/ then reject(200.5))~", F::unreadable},
      {R"~(request if ${url} ~= /a/ then reject(600))~", F::unreadable},
      {R"~(request if ${url} ~= /a/ then reject_img(200, "body"))~", F::unreadable},
      {R"~(request if ${url} ~= /a/ then request.json.add("a[x]", 1))~", F::unreadable},
      {R"~(request if ${url} ~= /a/ then request.body.mock("text", "x", "yes"))~", F::unreadable},
      {R"~(request if ${url} ~= /a/ then script("a.js", {"k": 1}))~", F::unsupported},
      {R"~(request if ${url} ~= /a/ then script("a.js", 5))~", F::unreadable},
      {R"~(request if ${url} ~= /a/ then request.header.del("A") with tag=x)~", F::unreadable},
      {R"~(request if ${url} ~= /a/ then script("a.js") with tag)~", F::unreadable},
      {R"~(request if ${url} ~= /a/ then script("a.js") trailing)~", F::unreadable},
      {R"~(request if ${url} == /a/ then reject(200))~", F::unreadable},
      // Unbalanced groups, lexing faults and missing keywords.
      {R"~(request if (${url} ~= /a/ then reject(200))~", F::unreadable},
      {R"~(request if ${url} ~= /a/) then reject(200))~", F::unreadable},
      {R"~(request if ${url} ~= /a/ then reject(200)~", F::unreadable},
      {R"~(request if ${url} ~= 'a' then reject(200))~", F::unreadable},
      {R"~(request if ${url} ~= /a then reject(200))~", F::unreadable},
      {R"~(request if ${url ~= /a/ then reject(200))~", F::unreadable},
      {R"~(request if ${url} ~= /a/ then request.header.add("A, "1"))~", F::unreadable},
      {R"~(request if ${url} ~= /a/ then request.json.add("a", {"k": 1))~", F::unreadable},
      {R"~(request if ${url} ~= /a/ then reject(-x))~", F::unreadable},
      {R"~(request if !${url} then reject(200))~", F::unreadable},
      {R"~(header if ${url} ~= /a/ then reject(200))~", F::unreadable},
      {R"~(request ${url} ~= /a/ then reject(200))~", F::unreadable},
      {"", F::unreadable},
  };
  for (const auto& c : cases) EXPECT_EQ(failureOf(c.line), c.failure) << c.line;

  // Nesting from outside input ends in a failure value, not a deep recursion.
  const QString deep = QStringLiteral("request if ") + QString(5000, u'(') + QStringLiteral("${url} ~= /a/") +
                       QString(5000, u')') + QStringLiteral(" then reject(200)");
  EXPECT_EQ(std::get<LoonRewriteFailure>(translateLoonRewrite(deep)), F::unreadable);
}

TEST(LoonRewrite, StringsKeepTheirEscapesAndMediaTypesTheirTable) {
  EXPECT_EQ(translated(R"~(request if ${url} ~= /a/ then request.header.add("X", "a\tb\"c\\"))~").headerRewrites,
            QList<QString>{"http-request a header-add X \"a\tb\\\"c\\\""});
  for (const auto& [type, media] : {std::pair{"JSON", "application/json"}, std::pair{"jpeg", "image/jpeg"},
                                    std::pair{"text/event-stream", "text/event-stream"}})
    EXPECT_EQ(loonMediaType(type), QString::fromUtf8(media)) << type;
  EXPECT_EQ(loonMediaType("bin"), std::nullopt);
}

}  // namespace
}  // namespace ov
