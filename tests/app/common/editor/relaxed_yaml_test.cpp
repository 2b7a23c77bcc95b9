#include "app/common/editor/relaxed_yaml.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <stdexcept>

#include "app/common/yaml_reader.h"
#include "qt_print.h"

namespace ov {
namespace {

using namespace Qt::StringLiterals;

// Typed text, without a line break at its end.
QString lines(std::initializer_list<QString> l) { return QStringList(l).join(u'\n'); }
// Repaired text, which ends with a line break.
QString output(std::initializer_list<QString> l) { return QStringList(l).join(u'\n') + u'\n'; }

// The schema settles what the text alone leaves open. `nameserver` is a list, so "a，b" becomes two
// items, while `server` is a scalar and keeps "host:123" whole. Comments go before a list is
// split, so "a # first, b" yields only a. In the block scalar the first line sets the base of 6
// columns: 6, 8 and 4 become 2, 4 and 2, as a shallower line cannot leave the block.
TEST(RelaxYaml, RepairsHandTypedSections) {
  const struct {
    const char* name;
    EditorSchema schema;
    QString in;
    QString out;
  } cases[] = {
      {"dns section: header, capital key, full-width comma, unquoted star",
       EditorSchema::dns,
       lines({u"dns:"_s, u"Enable:true"_s, u"nameserver: a，b"_s, u"fake-ip-filter:"_s, u"- *.lan"_s}),
       output({u"enable: true"_s, u"nameserver:"_s, u"  - a"_s, u"  - b"_s, u"fake-ip-filter:"_s, u"  - '*.lan'"_s})},
      {"a flow list stays one line", EditorSchema::dns, u"nameserver: [a, b]"_s, output({u"nameserver: [a, b]"_s})},
      {"a scalar key keeps a value with a colon", EditorSchema::ntp, u"server: host:123"_s,
       output({u"server: host:123"_s})},
      {"values of non-list keys are never quoted", EditorSchema::proxyGroup, u"name: a: b"_s,
       output({u"name: a: b"_s})},
      {"a pasted group loses its header and dash", EditorSchema::proxyGroup,
       lines({u"proxy-groups:"_s, u"- name: Auto"_s, u"  type: url-test"_s, u"  proxies:"_s, u"    - A"_s}),
       output({u"name: Auto"_s, u"type: url-test"_s, u"proxies:"_s, u"  - A"_s})},
      {"section keys at column 0 go under their section", EditorSchema::config,
       lines({u"tun:"_s, u"enable: true"_s, u"stack: system"_s}),
       output({u"tun:"_s, u"  enable: true"_s, u"  stack: system"_s})},
      {"a key of the root and the section, at the section's indentation", EditorSchema::config,
       lines({u"ipv6: false"_s, u"dns:"_s, u"    enable: true"_s, u"    ipv6: true"_s}),
       output({u"ipv6: false"_s, u"dns:"_s, u"  enable: true"_s, u"  ipv6: true"_s})},
      {"a colon inside a free key of a map of free keys", EditorSchema::dns,
       lines({u"nameserver-policy:"_s, u"  geosite:cn: a"_s}),
       output({u"nameserver-policy:"_s, u"  geosite:cn:"_s, u"    - a"_s})},
      {"an unknown key opens a map of free keys", EditorSchema::config,
       lines({u"custom:"_s, u"   deep: 1"_s, u"   other: 2"_s}),
       output({u"custom:"_s, u"  deep: 1"_s, u"  other: 2"_s})},
      {"comments and blank lines go; a line comment stays", EditorSchema::dns,
       lines({u"# head"_s, u""_s, u"enable: true # on"_s, u"   "_s, u"fallback: a # first, b"_s}),
       output({u"enable: true # on"_s, u"fallback:"_s, u"  - a"_s})},
      {"only comments", EditorSchema::config, lines({u"# a"_s, u""_s, u"  # b"_s}), u"\n"_s},
      {"tabs, no-break and ideographic spaces count as indentation", EditorSchema::config,
       lines({u"dns:"_s, u"\tenable: true"_s, u"\u3000ipv6: true"_s, u"\u00A0\u00A0listen: x"_s}),
       output({u"dns:"_s, u"  enable: true"_s, u"  ipv6: true"_s, u"  listen: x"_s})},
      {"a block scalar keeps its relative depth", EditorSchema::config,
       lines({u"rules:"_s, u"- MATCH,DIRECT"_s, u"secret: |"_s, u"      line one"_s, u"        deeper"_s,
              u"    shallower"_s}),
       output({u"rules:"_s, u"  - MATCH,DIRECT"_s, u"secret: |"_s, u"  line one"_s, u"    deeper"_s, u"  shallower"_s})},
      {"scalar list items are quoted where YAML needs it", EditorSchema::dns,
       lines({u"fake-ip-filter:"_s, u"-+.lan"_s, u"- 'kept'"_s, u"- a: b"_s, u"- it's"_s, u"-"_s, u"- x #c"_s}),
       output({u"fake-ip-filter:"_s, u"  - +.lan"_s, u"  - 'kept'"_s, u"  - 'a: b'"_s, u"  - it's"_s, u"  -"_s,
               u"  - x"_s})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(relaxYaml(c.in, c.schema), c.out);
  }
}

// Repair works on maps of keys; for an editor whose root is a list or a scalar it returns nothing.
TEST(RelaxYaml, LeavesListAndScalarEditorsAlone) {
  EXPECT_FALSE(relaxYaml(u"- a"_s, EditorSchema::rules));
  EXPECT_FALSE(relaxYaml(u"ss://x"_s, EditorSchema::shareLinks));
  EXPECT_TRUE(relaxYaml(u"proxies:"_s, EditorSchema::provider));
}

// A strict reader that counts its calls and fails on texts it was told to refuse.
struct CountingReader {
  int calls = 0;
  // Matched against the whole text, line breaks included.
  QStringList refused;

  QString operator()(const QString& text) {
    // Counted before the throw, so the first failure carries the number 1.
    ++calls;
    // Numbered, so the test can tell which failure reached it.
    if (refused.contains(text)) throw std::runtime_error("refused " + std::to_string(calls));
    return text;
  }
};

TEST(ReadRelaxed, ParsesOnceWhenTheStrictReadingSucceeds) {
  CountingReader reader;
  const QString text = u"Enable:true"_s;  // repairable, but never repaired
  // The lambda refers to the reader, so the calls are counted in this object even if the lambda is
  // copied.
  EXPECT_EQ(readRelaxed(text, EditorSchema::dns, [&](const QString& t) { return reader(t); }), text);
  EXPECT_EQ(reader.calls, 1);
}

TEST(ReadRelaxed, ReadsTheRepairedTextAfterAFailure) {
  CountingReader reader;
  reader.refused = {u"Enable:true"_s};
  // The result is the text the reader accepted, here the repaired one.
  EXPECT_EQ(readRelaxed(u"Enable:true"_s, EditorSchema::dns, [&](const QString& t) { return reader(t); }),
            u"enable: true\n"_s);
  EXPECT_EQ(reader.calls, 2);
}

// A repair that changes nothing is not read again, since the same text would fail the same way;
// only the first row makes a second call.
TEST(ReadRelaxed, RethrowsTheFirstFailureWhenTheRepairDoesNotHelp) {
  const struct {
    const char* name;
    EditorSchema schema;
    QString text;
    bool repairedTextRefused;
    int calls;
  } cases[] = {
      {"the repaired text fails too", EditorSchema::dns, u"Enable:true"_s, true, 2},
      {"the repair changes nothing", EditorSchema::dns, u"enable: true\n"_s, false, 1},
      {"a list editor is never repaired", EditorSchema::rules, u"- a"_s, false, 1},
      {"a scalar editor is never repaired", EditorSchema::shareLinks, u"x"_s, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CountingReader reader;
    reader.refused = {c.text};
    // Safe to dereference only for a map editor, as in the one row that sets the flag.
    if (c.repairedTextRefused) reader.refused.append(*relaxYaml(c.text, c.schema));
    try {
      readRelaxed(c.text, c.schema, [&](const QString& t) { return reader(t); });
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
      // The error must be about the text as typed, so "refused 2" from the second reading would be
      // wrong.
      EXPECT_STREQ(e.what(), "refused 1");
    }
    EXPECT_EQ(reader.calls, c.calls);
  }
}

TEST(ReadRelaxed, TheYamlReaderAcceptsARepairedSection) {
  const QString typed = lines({u"dns:"_s, u"Enable:true"_s, u"nameserver: a，b"_s, u"fake-ip-filter:"_s, u"- *.lan"_s});
  // Shows that the strict reading fails; otherwise the next line would pass without any repair.
  EXPECT_THROW(loadPlainYaml(typed), YamlFormatException);
  const Json read = readRelaxed(typed, EditorSchema::dns, [](const QString& t) { return loadPlainYaml(t); });
  // The typed `dns:` header is gone, so the keys stand at the root.
  EXPECT_EQ(read, Json::parse(R"({"enable": true, "nameserver": ["a", "b"], "fake-ip-filter": ["*.lan"]})"));
}

}  // namespace
}  // namespace ov
