#include "platform/native_gui/x_server.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <set>
#include <gtest/gtest.h>

namespace {

// Runs the gallery on its own X server and checks the window it drew.
class GalleryWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new ovplat::testing::XServer(); }
  static void TearDownTestSuite() {
    delete server;  // ends Xvfb by its pid
    server = nullptr;
  }
  static ovplat::testing::XServer* server;

  // Exit code of `tavik_gallery args…`, or -1 when it did not finish.
  int run(const QStringList& args) {
    QProcess gallery;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(server->display()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    gallery.setProcessEnvironment(env);
    gallery.start(QStringLiteral(OV_TAVIK_GALLERY), args);
    // Under a loaded machine the start can be slow; the gallery quits by itself after drawing.
    if (!gallery.waitForFinished(240000)) {
      gallery.kill();
      gallery.waitForFinished();
      return -1;
    }
    return gallery.exitStatus() == QProcess::NormalExit ? gallery.exitCode() : -1;
  }
};
ovplat::testing::XServer* GalleryWindowTest::server = nullptr;

TEST_F(GalleryWindowTest, ScreenshotShowsTheDrawnWindow) {
  if (server->display().empty()) GTEST_SKIP() << server->why();
  QTemporaryDir dir;
  // 14 the text fields; 17 and 19 the list rows and the 100,000-row list; 20 and 22 the buttons
  // and the controls; 24 the popup anchors and routes; 25 the tooltips; 27 the form fields, 28
  // the open input dialog and 30 the collapsible sections; 31 to 33 the scaffolds, the
  // navigation and the dock; 34 to 36 glass over content, its frost fallback and the goo
  // surfaces; 37 the card routes; 38 and 39 a snap sheet and a form sheet open over a page; 40
  // the bar's action buttons; 41 the popup morph; 42 and 43 the scrollbars and a sortable list;
  // 44 the open containers; 45 and 46 a side sheet and a paged sheet open over a page; 47 the
  // deferred push and the unfolding groups; 48 two long lists opened at their far end; 49 and 50
  // the touch edit menu open over a selection; 51 the touch loupe over text.
  for (const char* page : {"0",  "2",  "5",  "14", "17", "19", "20", "22", "24", "25", "27", "28", "30", "31",
                           "32", "33", "34", "35", "36", "37", "38", "39", "40", "41", "42", "43", "44", "45",
                           "46", "47", "48", "49", "50", "51"}) {
    SCOPED_TRACE(page);
    const QString file = dir.filePath(QStringLiteral("gallery-%1.png").arg(QLatin1String(page)));
    ASSERT_EQ(run({QStringLiteral("--page"), QLatin1String(page), QStringLiteral("--screenshot"), file}), 0);
    const QImage shot(file);
    ASSERT_FALSE(shot.isNull());
    EXPECT_GE(shot.width(), 1000);
    std::set<QRgb> seen;
    for (int y = 0; y < shot.height(); y += 5)
      for (int x = 0; x < shot.width(); x += 5) seen.insert(shot.pixel(x, y));
    EXPECT_GT(seen.size(), 8u) << "the window holds more than a blank fill";
  }
}

TEST_F(GalleryWindowTest, AScreenshotWithoutAFileIsAnError) {
  if (server->display().empty()) GTEST_SKIP() << server->why();
  EXPECT_EQ(run({QStringLiteral("--screenshot")}), 2);
}

}  // namespace
