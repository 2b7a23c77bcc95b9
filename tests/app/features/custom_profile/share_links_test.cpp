// Saving the custom proxies' share-link text against the real HarbexCore, started directly: which
// lines keep their proxies, what the core is asked (and how often), and what a bad line reads.

#include "app/features/custom_profile/share_links.h"

#include "app/common/exception.h"
#include "app/l10n/locale.h"
#include "tests/app/core/desktop/lifecycle_fixture.h"

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;

CustomProxy proxyNamed(qint64 id, const QString& name, const char* cipher = "aes-128-gcm") {
  return CustomProxy::fromDefinition(Json{{"name", toUtf8(name)}, {"type", "ss"}, {"server", "127.0.0.1"},
                                          {"port", 8388}, {"cipher", cipher}, {"password", "pw"}},
                                     id);
}

QList<QString> namesOf(const QList<CustomProxy>& list) {
  QList<QString> out;
  for (const CustomProxy& p : list) out.append(p.name());
  return out;
}

QList<qint64> idsOf(const QList<CustomProxy>& list) {
  QList<qint64> out;
  for (const CustomProxy& p : list) out.append(p.id);
  return out;
}

QString messageOf(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const MessageException& m) {
    return m.message();
  } catch (const std::exception& x) {
    return u"not a message: "_s + QString::fromUtf8(x.what());
  }
}

TEST(ShareLinkLines, TheEditedTextIsMatchedWithTheShownLinksByText) {
  // Proxies 1..4 with the links "ss://a", none, "ss://a", "ss://b".
  const QList<CustomProxy> proxies{proxyNamed(1, u"a"_s), proxyNamed(2, u"n"_s), proxyNamed(3, u"a2"_s),
                                   proxyNamed(4, u"b"_s)};
  const QList<QString> links{u"ss://a"_s, u""_s, u"ss://a"_s, u"ss://b"_s};
  const struct {
    QString text;
    QList<std::pair<qint64, qint64>> kept;  // line number to proxy id
    QList<qint64> pendingLines;
    QList<qint64> dropped;
  } cases[] = {
      {u"ss://a\n\n  ss://a  \r\nss://a\nvless://x"_s, {{1, 1}, {3, 3}}, {4, 5}, {4}},
      // Moved lines keep their proxies; a proxy without a link is never dropped.
      {u"ss://b\nss://a\nss://a"_s, {{1, 4}, {2, 1}, {3, 3}}, {}, {}},
      {u""_s, {}, {}, {1, 3, 4}},
      {u"\n\n \t\n"_s, {}, {}, {1, 3, 4}},
      {u"SS://A\nss://a/\nss://b"_s, {{3, 4}}, {1, 2}, {1, 3}},
  };
  for (const auto& c : cases) {
    const ShareLinkEdit edit = ShareLinkEdit::read(c.text, links, proxies);
    QList<std::pair<qint64, qint64>> kept;
    for (const ShareLinkLine& l : edit.lines())
      if (l.kept) kept.append({l.line, l.kept->id});
    QList<qint64> pending;
    for (const ShareLinkLine& l : edit.pending()) pending.append(l.line);
    QList<qint64> dropped;
    for (const auto& [id, link] : edit.droppedLinks()) dropped.append(id);
    EXPECT_EQ(kept, c.kept) << c.text.toStdString();
    EXPECT_EQ(pending, c.pendingLines) << c.text.toStdString();
    EXPECT_EQ(dropped, c.dropped) << c.text.toStdString();
  }
  EXPECT_EQ(ShareLinkEdit::read(u"ss://a\n\n  ss://a  \r\n"_s, links, proxies).lines()[1].link, u"ss://a"_s);
}

TEST(ShareLinkQuestion, NamesTheDeletedAndTheAddedProxies) {
  const AppLocalizations t = currentAppLocalizations();
  const QList<CustomProxy> before{proxyNamed(1, u"a"_s), proxyNamed(2, u"c"_s)};
  const QString rest =
      u"A line whose name changed counts as a new proxy, and custom profiles naming the deleted ones will flag "
      u"them as missing. Apply anyway?"_s;
  EXPECT_EQ(proxiesReplacedQuestion(before, {proxyNamed(2, u"c"_s), proxyNamed(3, u"b"_s)}, t),
            u"These proxies will be deleted: a. These will be added: b. "_s + rest);
  EXPECT_EQ(proxiesReplacedQuestion(before, {}, t), u"These proxies will be deleted: a, c. "_s + rest);
  // Nothing deleted: nothing to ask, even when proxies are added or reordered.
  EXPECT_FALSE(proxiesReplacedQuestion(before, {proxyNamed(2, u"c"_s), proxyNamed(9, u"x"_s), proxyNamed(1, u"a"_s)}, t));
}

// The real core behind ports that count the calls.
class ShareLinkSave : public LifecycleFixture {
 protected:
  // A short folder name: the pipe's socket path must stay within the system's limit.
  static void SetUpTestSuite() {
    QCoreApplication::setApplicationName(QStringLiteral("ovlinks"));
    LifecycleFixture::SetUpTestSuite();
  }

  void SetUp() override {
    LifecycleFixture::SetUp();
    auto start = service->start();
    ASSERT_TRUE(settle(start));
    ASSERT_EQ(outcomeOf(start), CoreLifecycleOutcome::applied);
    CoreHandlerInterface* core = service.get();
    ports.decode = [this, core](QList<QString> lines) {
      ++decodes;
      decodedLines += lines.size();
      return core->decodeShareLinks(std::move(lines));
    };
    ports.validate = [this, core](QList<Json> definitions) {
      ++validations;
      return core->validateProxies(std::move(definitions));
    };
  }

  template <class T>
  Outcome<T> run(QCoro::Task<T> task) {
    Outcome<T> outcome;
    watch(std::move(task), &outcome);
    EXPECT_TRUE(pumpUntil([&] { return outcome.done; }, 120000));
    return outcome;
  }
  QList<QString> encode(const QList<CustomProxy>& proxies) {
    QList<Json> definitions;
    for (const CustomProxy& p : proxies) definitions.append(p.definition);
    Outcome<QList<QString>> links = run(service->encodeShareLinks(definitions));
    EXPECT_FALSE(links.error);
    return links.value.value_or(QList<QString>());
  }
  Outcome<QList<CustomProxy>> save(const QString& text, const QList<QString>& links, const QList<CustomProxy>& proxies,
                                   QSet<QString> groupNames = {}) {
    decodes = validations = 0;
    decodedLines = 0;
    return run(shareLinkEditResult(ports, ShareLinkEdit::read(text, links, proxies), std::move(groupNames),
                                   currentAppLocalizations()));
  }
  int calls() const { return decodes + validations; }

  ShareLinkCore ports;
  int decodes = 0;
  int validations = 0;
  qsizetype decodedLines = 0;
};

TEST_F(ShareLinkSave, UnchangedLinesKeepTheirProxiesAndBadLinesAreNamedByNumber) {
  const QList<CustomProxy> proxies{proxyNamed(1, u"a"_s), proxyNamed(2, u"n"_s), proxyNamed(3, u"a2"_s),
                                   proxyNamed(4, u"b"_s)};
  QList<QString> links = encode(proxies);
  ASSERT_EQ(links.size(), 4);
  links[1].clear();  // as a proxy without a link form
  const QString a = links[0], a2 = links[2], b = links[3];

  // Reordered unchanged lines: nothing is sent, the linkless proxy follows the one before it.
  Outcome<QList<CustomProxy>> moved = save(b + u"\n"_s + a + u"\n"_s + a2, links, proxies);
  ASSERT_FALSE(moved.error) << messageOf(moved.error).toStdString();
  EXPECT_EQ(calls(), 0);
  EXPECT_EQ(idsOf(*moved.value), (QList<qint64>{4, 1, 2, 3}));

  const struct {
    QString text;
    QString message;
    int calls;  // what the core was asked before the failure
  } failing[] = {
      {a + u"\n\n  "_s + a + u"  \r\n"_s + a + u"\nvless://x"_s, u"Line 5: No proxy could be read from the links"_s, 1},
      {u"not a link\n\nvless://x"_s, u"Line 1: No proxy could be read from the links"_s, 1},
      // Lines the core is never given: only the lines before them are sent.
      {a + u"\n"_s + a + u"\n"_s + a + u"#"_s + QString(70 * 1024, u'x'), u"Line 3: No proxy could be read from the links"_s, 1},
      {QString(a).insert(5, QChar(u'\0')) + u"\nnot a link"_s, u"Line 1: No proxy could be read from the links"_s, 0},
      {u"not a link\n"_s + a + u"\n"_s + QString(70 * 1024, u'x'), u"Line 1: No proxy could be read from the links"_s, 1},
  };
  for (const auto& c : failing) {
    Outcome<QList<CustomProxy>> out = save(c.text, links, proxies);
    ASSERT_TRUE(out.error) << c.text.left(80).toStdString();
    EXPECT_EQ(messageOf(out.error), c.message) << c.text.left(80).toStdString();
    EXPECT_EQ(calls(), c.calls) << c.text.left(80).toStdString();
    EXPECT_LE(decodedLines, 3);
  }
}

TEST_F(ShareLinkSave, ChangedLinesAreDecodedCheckedAndMergedInThreeCallsAtMost) {
  const QList<CustomProxy> proxies{proxyNamed(1, u"a"_s), proxyNamed(2, u"c"_s)};
  const QList<QString> links = encode(proxies);
  ASSERT_EQ(links.size(), 2);
  // "a" renamed "b"; c's line repeated: the copy is a new proxy under a free name.
  const QList<QString> renamed = encode({proxyNamed(1, u"b"_s)});
  ASSERT_EQ(renamed.size(), 1);
  Outcome<QList<CustomProxy>> out = save(renamed[0] + u"\n"_s + links[1] + u"\n"_s + links[1], links, proxies);
  ASSERT_FALSE(out.error) << messageOf(out.error).toStdString();
  EXPECT_EQ(decodes, 2);  // the changed lines, then the dropped proxy's old link
  EXPECT_EQ(validations, 1);
  EXPECT_EQ(namesOf(*out.value), (QList<QString>{u"b"_s, u"c"_s, u"c-01"_s}));
  EXPECT_EQ(out.value->at(1), proxies[1]);
  EXPECT_FALSE(QList<qint64>({1, 2}).contains(out.value->at(0).id));
  EXPECT_TRUE(proxiesReplacedQuestion(proxies, *out.value, currentAppLocalizations())
                  ->startsWith(u"These proxies will be deleted: a. These will be added: b, c-01. "_s));

  // The same name with a changed link keeps the id and asks nothing.
  const QList<QString> rekeyed = encode({proxyNamed(1, u"a"_s, "chacha20-ietf-poly1305")});
  Outcome<QList<CustomProxy>> same = save(rekeyed[0] + u"\n"_s + links[1], links, proxies);
  ASSERT_FALSE(same.error) << messageOf(same.error).toStdString();
  EXPECT_EQ(idsOf(*same.value), (QList<qint64>{1, 2}));
  EXPECT_EQ(same.value->at(0).definition.value("cipher", ""), "chacha20-ietf-poly1305");
  EXPECT_FALSE(proxiesReplacedQuestion(proxies, *same.value, currentAppLocalizations()));

  // A proxy the core rejects is reported under its line, with the core's message.
  const QList<QString> rejected = encode({proxyNamed(5, u"z"_s, "no-such-cipher")});
  ASSERT_EQ(rejected.size(), 1);
  Outcome<QList<CustomProxy>> refused = save(links[0] + u"\n\n"_s + rejected[0], links, proxies);
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(messageOf(refused.error), u"Line 3: proxy \"z\" has unknown cipher \"no-such-cipher\""_s);
  EXPECT_EQ(calls(), 2);
}

TEST_F(ShareLinkSave, TenThousandChangedLinesStillMakeThreeCalls) {
  QList<CustomProxy> proxies{proxyNamed(1, u"old"_s)};
  const QList<QString> links = encode(proxies);
  QList<CustomProxy> fresh;
  for (int i = 0; i < 10000; ++i) fresh.append(proxyNamed(100 + i, u"p%1"_s.arg(i)));
  const QList<QString> lines = encode(fresh);
  ASSERT_EQ(lines.size(), 10000);
  Outcome<QList<CustomProxy>> out = save(lines.join(u'\n'), links, proxies);
  ASSERT_FALSE(out.error) << messageOf(out.error).toStdString();
  EXPECT_EQ(decodes, 2);
  EXPECT_EQ(validations, 1);
  ASSERT_EQ(out.value->size(), 10000);
  EXPECT_EQ(out.value->last().name(), u"p9999"_s);
}

}  // namespace
}  // namespace ov::testing
