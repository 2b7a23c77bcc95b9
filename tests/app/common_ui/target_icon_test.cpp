// A target's icon from its icon text: inline raster and SVG data URLs drawn from their bytes
// (decoded once per text), a payload that does not decode or an empty text falling back to the
// monogram, and the placeholder without a fallback or a mark.

#include "app/common/ui/target_icon.h"

#include "app/common/icon_bytes_cache.h"
#include "app/common/remote_icon_files.h"
#include "app/common/request.h"
#include "app/common/ui/svg_image.h"
#include "tests/app/request/loopback_server.h"
#include "tests/support/png_bytes.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "app/tavik_ui/tooltips/emoji_text.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/raw_image.h"
#include "toolkit/widgets/view_tester.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QImage>

#include <functional>

#include <gtest/gtest.h>

namespace ov {
namespace {

// Builds the icon text from a one-colour PNG. The size is part of the encoded bytes, so different
// sizes give different texts and thus different cache entries.
QString pngDataUrl(QSize size) {
  const QByteArray png = ov::testing::pngBytes(size, QColor(0, 128, 255));
  return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

// Turns the event loop until `done` holds or `limitMs` of real time have passed; `each` runs
// after every turn.
void spinUntil(const std::function<bool()>& done, int limitMs, const std::function<void()>& each = {}) {
  QDeadlineTimer deadline(limitMs);
  // The condition is tested before the first turn, so one that already holds costs no turn.
  // Running out of time is not reported: the caller has to check the condition again afterwards. A
  // turn does not wait for events, so the loop keeps polling until the limit.
  while (!done() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (each) each();
  }
}

// Has a size but no shapes, which is enough to count as a picture. It serves as an inline text and
// as the body of a remote answer.
const QByteArray kSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>)";
const QString kSvgUrl = QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(kSvg.toBase64());

class TargetIconTest : public ::testing::Test {
 protected:
  void show(tk::WidgetRef icon) {
    tester.pumpWidget(tk::make<tavik::Theme>(tavik::ThemeData::create({}), tk::make<tk::Align>(tk::Alignment::topLeft(), icon)));
  }
  template <class W>
  size_t count() {
    // Compares the exact type of each mounted widget, so a widget of a derived class is not
    // counted.
    return tester.findAll([](tk::Element& e) { return typeid(e.widget()) == typeid(W); }).size();
  }
  // Gives a null string when no monogram is mounted. Qt treats null and empty strings as equal, so
  // this matches the cases whose expected mark is left empty.
  QString markShown() {
    tk::Element* e = tester.findWidget<tavik::EmojiText>();
    return e ? static_cast<const tavik::EmojiText&>(e->widget()).text : QString();
  }
  tk::ViewTester tester{QSizeF(200, 100)};
};

TEST_F(TargetIconTest, EachKindOfIconTextShowsWhatItCan) {
  struct Case {
    const char* what;
    QString icon;
    bool withFallback;
    bool image;        // a picture from bytes
    QString mark;      // the monogram shown instead, when not empty
    bool placeholder;  // the neutral picture
  };
  const Case cases[] = {
      {"an inline PNG", pngDataUrl(QSize(500, 300)), true, true, {}, false},
      {"an inline SVG", kSvgUrl, true, true, {}, false},
      {"an inline PNG with nothing after its marker", QStringLiteral("data:image/png;base64,"), true, false, QStringLiteral("H"), false},
      {"an empty text", QString(), true, false, QStringLiteral("H"), false},
      {"an empty text and no fallback", QString(), false, false, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The monogram of "  -hk" is "H": leading blanks and the dash are passed over and the letter
    // is put in upper case.
    show(tk::make<CommonTargetIcon>(c.icon, c.withFallback ? tk::make<GroupMonogram>(QStringLiteral("  -hk")) : nullptr));
    // A payload that does not decode takes the remote road, which ends without bytes.
    spinUntil([&] { return c.mark.isEmpty() || !markShown().isEmpty(); }, 5000, [&] { tester.pump(); });
    EXPECT_EQ(count<tk::RawImage>() > 0, c.image);
    EXPECT_EQ(markShown(), c.mark);
    EXPECT_EQ(count<ImagePlaceholder>() > 0, c.placeholder);
    // Unmounts the icon, so the next case begins with a new state and cannot pass on what the one
    // before it showed.
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  }
}

TEST_F(TargetIconTest, AnInlineTextIsDecodedOnceAndABadPayloadIsRemembered) {
  const QString icon = pngDataUrl(QSize(20, 20));
  // The cache is shared beyond this test, so the text is taken out first. Otherwise the first call
  // might not decode at all.
  decodedIconBytes().remove(icon);
  const std::optional<QByteArray> first = inlineIconBytes(icon);
  ASSERT_TRUE(first && !first->isEmpty());
  EXPECT_TRUE(decodedIconBytes().contains(icon));
  const std::optional<QByteArray> again = inlineIconBytes(icon);
  // Copies of a QByteArray share their data until one is changed, so equal pointers show that both
  // calls returned the same stored bytes. Comparing contents would also pass after a second
  // decode.
  EXPECT_EQ(again->constData(), first->constData()) << "the cached bytes, not a second decode";

  const QString bad = QStringLiteral("data:image/png;base64,@@@");
  // Two kinds of "nothing" are kept apart: empty bytes mean an inline text whose payload gave
  // none, and nullopt means the text is not inline, as with the https address below.
  EXPECT_EQ(inlineIconBytes(bad), QByteArray());
  EXPECT_EQ(decodedIconBytes().get(bad), QByteArray()) << "known to have no bytes";
  EXPECT_EQ(inlineIconBytes(QStringLiteral("https://127.0.0.1/icon.png")), std::nullopt);
}

TEST_F(TargetIconTest, AWidePngDecodesWithinFortyEightPixels) {
  show(tk::make<CommonTargetIcon>(pngDataUrl(QSize(500, 300))));
  tk::Element* e = tester.findWidget<tk::RawImage>();
  ASSERT_NE(e, nullptr);
  // The width sets the scale: 48 / 500 = 0.096, and 300 * 0.096 = 28.8 is rounded to 29.
  EXPECT_EQ(static_cast<const tk::RawImage&>(e->widget()).image.size(), QSize(48, 29));
}

TEST_F(TargetIconTest, ANameWithoutAMarkShowsThePlaceholder) {
  show(tk::make<GroupMonogram>(QString()));
  EXPECT_EQ(count<ImagePlaceholder>(), 1u);
  // A flag is two code points and four UTF-16 units, so a mark cut after the first unit or code
  // point would no longer be this flag.
  show(tk::make<GroupMonogram>(QStringLiteral("\U0001F1EF\U0001F1F5")));
  EXPECT_EQ(markShown(), QStringLiteral("\U0001F1EF\U0001F1F5")) << "a flag stays whole";
}

TEST_F(TargetIconTest, ARemoteIconIsDownloadedOnceForTwoViewsAndAMissingOneFallsBack) {
  QTemporaryDir folder;
  RemoteIconFiles files(folder.path());
  ov::test::LoopbackServer server;
  const QByteArray png = ov::testing::pngBytes(QSize(500, 300), QColor(200, 40, 40));
  // Only this path has a route; the other address asked below is answered with 404.
  server.routes.insert("/g.png", {ov::test::httpResponse(200, "OK", {"Content-Type: image/png"}, png)});
  const QString address = QString::fromLatin1(server.url("/g.png"));
  const QString missing = QString::fromLatin1(server.url("/none.png"));

  // Two views of one address ask together; one download serves both.
  int answers = 0;
  QByteArray first, second;
  files.read(address, [&](QByteArray b) { first = b, ++answers; });
  files.read(address, [&](QByteArray b) { second = b, ++answers; });
  // Starts with text, so finding it empty later proves that the callback delivered empty bytes.
  QByteArray none = "unset";
  files.read(missing, [&](QByteArray b) { none = b, ++answers; });
  spinUntil([&] { return answers >= 3; }, 10000);
  ASSERT_EQ(answers, 3);
  EXPECT_EQ(first, png);
  EXPECT_EQ(second, png);
  EXPECT_TRUE(none.isEmpty()) << "a 404 gives no bytes";
  // Three reads make two downloads: one shared by the two readers of the same address, and one for
  // the missing file, whose failed attempt counts too.
  EXPECT_EQ(files.downloads(), 2);

  // Later readers take the stored file.
  QByteArray third;
  files.read(address, [&](QByteArray b) { third = b; });
  spinUntil([&] { return !third.isEmpty(); }, 5000);
  EXPECT_EQ(third, png);
  EXPECT_EQ(files.downloads(), 2);
  qsizetype asked = 0;
  // Adds 1 for each request that names the path. The blank after it is the one that ends the path
  // in an HTTP request line. This confirms on the server's side what downloads() reports.
  for (const QByteArray& r : server.requests) asked += r.contains("/g.png ");
  EXPECT_EQ(asked, 1);
}

TEST_F(TargetIconTest, TwoViewsOfARemoteIconShowItAfterOneDownload) {
  QTemporaryDir folder;
  auto files = std::make_shared<RemoteIconFiles>(folder.path());
  // Views take their files from a shared store, so the test puts in one with its own empty folder
  // and keeps the previous one to put back at the end.
  const auto previous = replaceRemoteIconFiles(files);
  ov::test::LoopbackServer server;
  const QByteArray png = ov::testing::pngBytes(QSize(64, 64), QColor(10, 160, 90));
  server.routes.insert("/views.png", {ov::test::httpResponse(200, "OK", {"Content-Type: image/png"}, png)});
  const QString address = QString::fromLatin1(server.url("/views.png"));
  auto icon = [&] { return tk::make<CommonTargetIcon>(address, tk::make<GroupMonogram>(QStringLiteral("Group"))); };
  show(tk::make<tk::Row>(std::vector<tk::WidgetRef>{icon(), icon()}));
  // The event loop has not turned since the icons were mounted, so no answer can have been handled
  // yet.
  EXPECT_EQ(count<tk::RawImage>(), 0u) << "loading: empty squares";
  spinUntil([&] { return count<tk::RawImage>() >= 2; }, 10000, [&] { tester.pump(); });
  EXPECT_EQ(count<tk::RawImage>(), 2u);
  qsizetype asked = 0;
  for (const QByteArray& r : server.requests) asked += r.contains("/views.png ");
  EXPECT_EQ(asked, 1);
  // The icons are unmounted before the previous store returns, so no view of this test is left
  // when the stores change.
  tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  replaceRemoteIconFiles(previous);
}

TEST_F(TargetIconTest, PrecachingReadsEachRemoteIconOnceIntoMemory) {
  QTemporaryDir folder;
  auto files = std::make_shared<RemoteIconFiles>(folder.path());
  const auto previous = replaceRemoteIconFiles(files);
  ov::test::LoopbackServer server;
  server.routes.insert("/pre.svg", {ov::test::httpResponse(200, "OK", {"Content-Type: image/svg+xml"}, kSvg)});
  const QString address = QString::fromLatin1(server.url("/pre.svg"));
  // The memory cache outlives a test. An address still in it would not be read, and the count of
  // downloads would stay at 0.
  remoteIconBytes().remove(address);
  // Four texts, one read: the remote address appears twice, and neither the empty nor the inline
  // text needs the store. The count is checked before the event loop turns, so a download is
  // counted when it is started and not when it ends.
  precacheTargetIcons({address, QString(), address, kSvgUrl});
  EXPECT_EQ(files->downloads(), 1) << "one read for the remote text; the empty and inline ones are skipped";
  spinUntil([&] { return remoteIconBytes().contains(address); }, 5000);
  EXPECT_EQ(remoteIconBytes().get(address), kSvg);
  precacheTargetIcons({address});
  EXPECT_EQ(files->downloads(), 1) << "already in memory";
  replaceRemoteIconFiles(previous);
}

QByteArray pngOf(int width, int height) { return ov::testing::pngBytes(QSize(width, height), QColor(200, 80, 20)); }

TEST_F(TargetIconTest, PrecachedRasterIconsAreDecodedAheadForTheirFirstFrame) {
  QTemporaryDir folder;
  auto files = std::make_shared<RemoteIconFiles>(folder.path());
  const auto previous = replaceRemoteIconFiles(files);
  ov::test::LoopbackServer server;
  const QByteArray png = pngOf(500, 300);
  server.routes.insert("/ahead.png", {ov::test::httpResponse(200, "OK", {"Content-Type: image/png"}, png)});
  const QString address = QString::fromLatin1(server.url("/ahead.png"));
  remoteIconBytes().remove(address);
  tk::DecodedImageCache& decoded = tk::DecodedImageCache::shared();
  // The decode cache is shared as well, so the checks below compare with this count instead of
  // with fixed totals.
  const int before = decoded.decodes();
  precacheTargetIcons({address});
  spinUntil([&] { return remoteIconBytes().contains(address); }, 5000);
  ASSERT_TRUE(remoteIconBytes().contains(address));
  // Checked without another turn of the event loop: once the bytes are in memory, the decoded
  // picture has to be ready too.
  EXPECT_EQ(decoded.decodes(), before + 1) << "decoded once, ahead of any view";

  auto icon = [&] { return tk::make<CommonTargetIcon>(address, tk::make<GroupMonogram>(QStringLiteral("Group"))); };
  show(tk::make<tk::Row>(std::vector<tk::WidgetRef>{icon(), icon()}));
  // Counted straight after mounting, with no pump or event turn between, so a picture that had to
  // be loaded or decoded later would be missing here.
  EXPECT_EQ(count<tk::RawImage>(), 2u) << "both views show the picture in their first frame";
  EXPECT_EQ(decoded.decodes(), before + 1) << "the views found the decode made ahead";
  // The same bytes and the same limit lead to the entry the views used. This comes after the last
  // check of the count, so nothing this call does can affect it.
  EXPECT_EQ(decoded.get(png, kIconDecodeLimit).size(), QSize(48, 29));
  tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  replaceRemoteIconFiles(previous);
}

// Bytes that arrive but do not draw show the fallback and leave the memory cache, so a later
// view reads the file again instead of drawing them once more.
TEST_F(TargetIconTest, ARemoteIconThatDoesNotDrawShowsTheFallbackAndLeavesTheMemoryCache) {
  QTemporaryDir folder;
  auto files = std::make_shared<RemoteIconFiles>(folder.path());
  const auto previous = replaceRemoteIconFiles(files);
  ov::test::LoopbackServer server;
  server.routes.insert("/broken.png", {ov::test::httpResponse(200, "OK", {"Content-Type: image/png"}, "not a picture")});
  const QString address = QString::fromLatin1(server.url("/broken.png"));
  remoteIconBytes().remove(address);
  show(tk::make<CommonTargetIcon>(address, tk::make<GroupMonogram>(QStringLiteral("Group"))));
  // Waits for the monogram, not for the bytes: they arrive with status 200, and only the attempt
  // to draw them shows that they are no picture.
  spinUntil([&] { return count<tavik::EmojiText>() == 1; }, 5000, [&] { tester.pump(); });
  EXPECT_EQ(count<tavik::EmojiText>(), 1u) << "the monogram stands in";
  EXPECT_EQ(count<tk::RawImage>(), 0u);
  // The download had succeeded, so the bytes had to be taken out again once they failed to draw.
  EXPECT_FALSE(remoteIconBytes().contains(address));
  tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  replaceRemoteIconFiles(previous);
}

TEST(RemoteIconFilesTest, DownloadsGoThroughTheGivenClientAndTheFolderIsListedOnce) {
  QTemporaryDir folder;
  // A full store of old files: each download makes room by dropping the oldest.
  const QDateTime old = QDateTime::currentDateTime().addDays(-10);
  for (int i = 0; i < RemoteIconFiles::kMaxFiles; ++i) {
    // The number is padded to three digits, so 0 gives "old-000". The checks at the end name the
    // dropped files in this form.
    QFile f(folder.filePath(QStringLiteral("old-%1").arg(i, 3, 10, QLatin1Char('0'))));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.flush();  // a later write would move the time again
    // The times lie one second apart and rise with the number. That makes old-000 the oldest and
    // fixes which files have to go first.
    f.setFileTime(old.addSecs(i), QFileDevice::FileModificationTime);
  }
  ov::test::LoopbackServer proxy;  // answers requests in proxy form
  const QByteArray png = pngOf(8, 8);
  for (const char* path : {"/a.png", "/b.png", "/c.png"})
    proxy.routes.insert(path, {ov::test::httpResponse(200, "OK", {"Content-Type: image/png"}, png)});
  QNetworkAccessManager client;
  // The loopback server acts as this client's HTTP proxy. A plain http request to a proxy carries
  // the whole address in its first line, and the checks below use that to recognise the road
  // taken.
  client.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));

  RemoteIconFiles files(folder.path());
  // The client stays owned by the test; the store gets a plain pointer to it.
  files.setClient(&client);
  int answers = 0;
  // A name that resolves nowhere: only the client's proxy can fetch it.
  for (const char* name : {"a", "b", "c"})
    files.read(QStringLiteral("http://icons.invalid/%1.png").arg(QLatin1String(name)), [&](QByteArray b) {
      EXPECT_EQ(b, png);
      ++answers;
    });
  spinUntil([&] { return answers >= 3; }, 10000);
  ASSERT_EQ(answers, 3);
  ASSERT_EQ(proxy.requests.size(), 3);
  for (const QByteArray& r : proxy.requests) {
    EXPECT_TRUE(r.startsWith("GET http://icons.invalid/")) << r.constData();
    // The browser's user agent is set by the store on each request, also when the client comes
    // from outside.
    EXPECT_TRUE(r.contains(QByteArray("User-Agent: ") + kBrowserUserAgent)) << r.constData();
  }
  EXPECT_EQ(files.listings(), 1) << "three stores, one listing";
  const QStringList left = QDir(folder.path()).entryList(QDir::Files);
  // Three files came in and three went out, so the full store is still exactly full.
  EXPECT_EQ(left.size(), RemoteIconFiles::kMaxFiles);
  for (const char* gone : {"old-000", "old-001", "old-002"}) EXPECT_FALSE(left.contains(QLatin1String(gone))) << gone;
  // The fourth oldest stays, so no more was dropped than the three new files needed.
  EXPECT_TRUE(left.contains(QStringLiteral("old-003")));

  // Without a client (or once it is gone) the store's own default client is used.
  files.setClient(nullptr);
  bool answered = false;
  // The query makes this request easy to tell from the three before it. A first line with only the
  // path, "GET /a.png?direct", shows that it came straight to the server and not through the
  // proxy.
  files.read(QString::fromLatin1(proxy.url("/a.png")) + QStringLiteral("?direct"), [&](QByteArray b) {
    EXPECT_EQ(b, png);
    answered = true;
  });
  spinUntil([&] { return answered; }, 10000);
  EXPECT_TRUE(answered);
  EXPECT_TRUE(proxy.requests.last().startsWith("GET /a.png?direct")) << proxy.requests.last().constData();
  // Storing a fourth file, now fetched by another client, still relies on the listing made
  // earlier.
  EXPECT_EQ(files.listings(), 1);
}

}  // namespace
}  // namespace ov
