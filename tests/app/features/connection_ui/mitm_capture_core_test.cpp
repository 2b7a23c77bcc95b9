// Captured exchanges of the real HarbexCore: a loopback HTTPS origin serves a GBK page, a
// profile decrypts its host, curl asks for it through the mixed port; the body provider reads
// the page's text through the native transcoder (the lifecycle fixture opened the native
// library), and the exchange view shows it.
#include <QProcess>

#include "app/features/connection/ui/mitm_exchange_detail.h"
#include "app/providers/mitm.h"
#include "tests/app/features/proxies_ui/proxies_view_fixture.h"
#include "tests/app/request/self_signed_server.h"

namespace ov::testing {
namespace {

// "<html><body><p>你好 世界</p></body></html>" in GBK.
const QByteArray kGbkPage = QByteArray("<html><body><p>") + QByteArray::fromHex("c4e3bac3") + ' ' +
                            QByteArray::fromHex("cac0bde7") + "</p></body></html>";

// Adds an HTTPS origin and a decrypting profile to the running core of the base fixture. Tests
// fetch the page with curlThrough first, then poll captured until the exchange is listed and
// finished.
class CaptureCoreTest : public ProxiesViewFixture {
 protected:
  void SetUp() override {
    ProxiesViewFixture::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so without this check
    // the steps below would use a service that never came up.
    if (HasFatalFailure()) return;
    secure.routes.insert("/page", {ov::test::httpResponse(200, "OK", {"Content-Type: text/html; charset=GBK"}, kGbkPage)});
    // The hosts entry sends the made-up name to loopback, and the hostname list names the origin's
    // port because it is not 443. The origin's certificate is self-signed, so the core has to skip
    // checking it or the decrypted connection would fail.
    loadProfile(QStringLiteral("hosts:\n  gbk.test: 127.0.0.1\n"
                               "mitm:\n  enable: true\n  decrypt-tls: true\n  skip-server-cert-verify: true\n"
                               "  hostname: ['gbk.test:%1']\n"
                               "rules:\n  - MATCH,DIRECT\n")
                    .arg(secure.port()));
    UpdateParams update;
    mixedPort = freePort();
    update.mixedPort = mixedPort;
    // The port goes to the core before the listener starts, so the listener opens on the port curl
    // is given.
    run(service->rpcClient().invoke(CoreMethod::configUpdate, {toJson(update), std::nullopt, std::nullopt}));
    run(service->startListener());
  }

  // curl through the mixed port, trusting whatever certificate the core presents; the origin
  // answers on this loop, so the loop turns while curl runs.
  QByteArray curlThrough(const QString& url) {
    QProcess curl;
    // -k accepts the core's certificate, and -S keeps error text on stderr although -s silences
    // the progress output; the exit code check prints that text.
    curl.start(QStringLiteral("curl"), {QStringLiteral("-ksS"), QStringLiteral("--max-time"), QStringLiteral("30"),
                                        QStringLiteral("--proxy"), QStringLiteral("http://127.0.0.1:%1").arg(mixedPort), url});
    EXPECT_TRUE(curl.waitForStarted(10000));
    // 40 s is longer than curl's own 30 s limit, so a stalled transfer normally ends through curl,
    // with an exit code and a message.
    EXPECT_TRUE(pumpUntil([&] { return curl.state() == QProcess::NotRunning; }, 40000));
    // Still running after the wait: end the process and reap it here, so that it does not outlive
    // this call.
    if (curl.state() != QProcess::NotRunning) {
      ::kill(pid_t(curl.processId()), SIGTERM);
      curl.waitForFinished(5000);
    }
    EXPECT_EQ(curl.exitCode(), 0) << curl.readAllStandardError().toStdString();
    return curl.readAllStandardOutput();
  }
  // The side's Content-Type as the exchange view takes it: the response's header, parameters and all.
  QString responseTypeOf(qint64 id) {
    const std::optional<MitmExchange> exchange = run(service->getMitmExchange(id));
    // An exchange the core does not return gives an empty type.
    return exchange ? mitmHeaderValue(exchange->responseHeader, QStringLiteral("Content-Type")) : QString();
  }
  bool tapTab(const QString& label) {
    auto isTab = [&](const tk::SemanticsNode& n) { return n.label == label && n.hasTap(); };
    // The tab may appear only once the exchange has been loaded, so frames are settled between
    // looks for up to 10 s.
    if (!pumpUntil([&] {
          settle();
          return tree().find(isTab) != nullptr;
        }, 10000))
      return false;
    return tapWhere(isTab);
  }
  std::optional<MitmExchangeSummary> captured(const QString& path) {
    // Asks for at most 10 summaries and matches on the path alone, which is enough while a test
    // requests a single page.
    const MitmQueryPage page = run(service->queryMitmExchanges(std::nullopt, std::nullopt, 10));
    for (const MitmExchangeSummary& s : page.exchanges)
      if (s.path == path) return s;
    return std::nullopt;
  }

  ov::test::LoopbackServer secure{ov::test::selfSignedServer()};
  quint16 mixedPort = 0;
};

TEST_F(CaptureCoreTest, AGbkPageTheCoreCapturedDecodesToThePagesText) {
  EXPECT_EQ(curlThrough(QStringLiteral("https://gbk.test:%1/page").arg(secure.port())), kGbkPage);
  std::optional<MitmExchangeSummary> summary;
  // Being listed is not enough: while the exchange is pending its body may still be incomplete, so
  // the wait also needs pending to be false.
  ASSERT_TRUE(pumpUntil([&] { return (summary = captured(u"/page"_qs)).has_value() && !summary->pending; }, 10000))
      << "the core captured the decrypted exchange";

  // The last field picks the response side. The full header value goes into the key, since the
  // charset is read from its parameter.
  const MitmBodyKey key{summary->id, responseTypeOf(summary->id), true};
  EXPECT_TRUE(key.contentType.contains(u"GBK"_qs, Qt::CaseInsensitive)) << key.contentType.toStdString();
  // The outer optional says whether the provider has delivered a value, the inner one whether that
  // value holds a body.
  std::optional<std::optional<MitmBodyContent>> body;
  // fireImmediately also reports a value that is there before listening starts, so the wait below
  // cannot miss it.
  ProviderSubscription reading = container().listen(mitmBodyProvider(key), [&](const auto&, const auto& next) {
    if (next.hasValue()) body = next.value();
  }, {.fireImmediately = true});
  ASSERT_TRUE(pumpUntil([&] { return body.has_value(); }, 10000));
  ASSERT_TRUE(*body);
  EXPECT_EQ((*body)->kind, MitmBodyKind::text);
  // An empty charset marks text that is already converted; the test below sees "gbk" here when
  // conversion fails.
  EXPECT_TRUE((*body)->charset.isEmpty()) << "converted";
  EXPECT_TRUE((*body)->text.contains(u"你好 世界"_qs)) << (*body)->text.toStdString();

  show(tk::make<MitmExchangeView>(summary->id, true));
  ASSERT_TRUE(tapTab(u"Response"_qs));
  ASSERT_TRUE(pumpUntil([&] { settle(); return shows(u"你好 世界"_qs); }, 10000)) << "the response tab shows the page's text";
  EXPECT_TRUE(shows(u"HTML"_qs));
}

TEST_F(CaptureCoreTest, ACharsetTheTranscoderCannotConvertLeavesThePlainerForm) {
  EXPECT_EQ(curlThrough(QStringLiteral("https://gbk.test:%1/page").arg(secure.port())), kGbkPage);
  std::optional<MitmExchangeSummary> summary;
  ASSERT_TRUE(pumpUntil([&] { return (summary = captured(u"/page"_qs)).has_value() && !summary->pending; }, 10000));
  // The transcoder is a global that the provider calls, so the native one is kept and put back
  // once the body has been read.
  const MitmCharsetTranscoder native = mitmCharsetTranscoder;
  QList<QString> asked;
  // Notes the label it is asked for and refuses the conversion.
  mitmCharsetTranscoder = [&asked](QByteArray, QString label, bool) -> QCoro::Task<std::optional<QByteArray>> {
    asked.append(label);
    co_return std::nullopt;
  };
  std::optional<std::optional<MitmBodyContent>> body;
  {
    // The subscription lives in this block, so listening ends before the native transcoder
    // returns.
    ProviderSubscription reading = container().listen(mitmBodyProvider({summary->id, responseTypeOf(summary->id), true}),
                                                      [&](const auto&, const auto& next) {
                                                        if (next.hasValue()) body = next.value();
                                                      }, {.fireImmediately = true});
    ASSERT_TRUE(pumpUntil([&] { return body.has_value(); }, 10000));
  }
  mitmCharsetTranscoder = native;
  // One entry also shows that the refusal is not tried again under another label.
  EXPECT_EQ(asked, QList<QString>{u"gbk"_qs}) << "the declared charset, lower-cased";
  ASSERT_TRUE(*body);
  EXPECT_EQ((*body)->bytes, kGbkPage) << "the recorded bytes stay for the hex view";
  EXPECT_EQ((*body)->charset, u"gbk"_qs) << "still unconverted";
}

}  // namespace
}  // namespace ov::testing
