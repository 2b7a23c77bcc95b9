// The icon of a connection's program: a blank square while the source resolves it, the image
// once it has one, nothing (the builder's fallback) for a program without its own icon, and an
// answer that arrives for a key the view no longer shows is dropped.

#include "app/common/ui/own_package_icon.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/common/future.h"
#include "app/providers/global_state.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/raw_image.h"
#include "toolkit/widgets/view_tester.h"

namespace ov {
namespace {

// Icons from image files in a folder, each extraction held until the test opens its gate.
class GatedIconSource final : public AppIconSource {
 public:
  explicit GatedIconSource(QString folder) : _folder(std::move(folder)) {}
  QCoro::Task<std::optional<QString>> loadIconFile(QString id) override {
    Completer<void> gate;
    gates.insert(id, gate);
    co_await gate.future();
    const QString file = _folder + "/" + (id.isEmpty() ? QStringLiteral("default") : QFileInfo(id).fileName()) + ".png";
    if (!QFile::exists(file)) co_return std::nullopt;
    co_return file;
  }
  void open(const QString& id) {
    if (gates.contains(id)) gates.take(id).complete();
  }
  QHash<QString, Completer<void>> gates;

 private:
  QString _folder;
};

class OwnPackageIconTest : public ::testing::Test {
 protected:
  OwnPackageIconTest() {
    for (const char* name : {"default", "firefox", "curl"}) {
      QImage image(4, 4, QImage::Format_ARGB32);
      image.fill(qRgb(name[0], 10, 20));
      image.save(dir.path() + "/" + name + ".png");
    }
    globalState().setContainer(std::make_unique<ProviderContainer>(
        QList<StateOverride>{packageIconSourceProvider.overrideWithValue(std::static_pointer_cast<AppIconSource>(source))}));
  }
  ~OwnPackageIconTest() override {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    globalState().setContainer(nullptr);
  }
  void show(const QString& key) {
    tester.pumpWidget(tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<OwnPackageIcon>(key, 24.0, [this](tk::BuildContext&, tk::WidgetRef icon) {
      ++builds;
      return icon ? icon : tk::make<tk::Text>(QStringLiteral("fallback"));
    })));
  }
  // Lets the source's continuations run, then the frame.
  void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    tester.pump();
  }
  size_t images() { return tester.findAll([](tk::Element& e) { return typeid(e.widget()) == typeid(tk::RawImage); }).size(); }
  bool fallbackShown() { return tester.findWidget<tk::Text>() != nullptr; }

  QTemporaryDir dir;
  std::shared_ptr<GatedIconSource> source = std::make_shared<GatedIconSource>(dir.path());
  tk::ViewTester tester{QSizeF(100, 100)};
  int builds = 0;
};

TEST_F(OwnPackageIconTest, ABlankSquareWhileResolvingThenTheProgramsOwnIcon) {
  show(QStringLiteral("/usr/bin/firefox"));
  EXPECT_EQ(images(), 0u);
  EXPECT_FALSE(fallbackShown()) << "pending: a blank square, not the fallback";
  source->open(QStringLiteral("/usr/bin/firefox"));
  source->open(QString());
  settle();
  EXPECT_EQ(images(), 1u);
  // A second view of the same program finds the resolved icon in its first frame.
  show(QString());
  show(QStringLiteral("/usr/bin/firefox"));
  EXPECT_EQ(images(), 1u);
}

TEST_F(OwnPackageIconTest, AProgramWithOnlyTheDefaultIconAndAnEmptyKeyGetTheFallback) {
  show(QStringLiteral("/opt/tool/unknown"));
  source->open(QStringLiteral("/opt/tool/unknown"));
  source->open(QString());
  settle();
  EXPECT_EQ(images(), 0u);
  EXPECT_TRUE(fallbackShown());
  show(QString());
  EXPECT_TRUE(fallbackShown());
}

TEST_F(OwnPackageIconTest, AnAnswerForAnEarlierKeyIsDropped) {
  show(QStringLiteral("/usr/bin/firefox"));
  show(QStringLiteral("/opt/tool/unknown"));
  source->open(QString());
  source->open(QStringLiteral("/usr/bin/firefox"));
  settle();
  EXPECT_EQ(images(), 0u) << "firefox's icon belongs to the key shown before";
  EXPECT_FALSE(fallbackShown()) << "the current key is still resolving";
  source->open(QStringLiteral("/opt/tool/unknown"));
  settle();
  EXPECT_TRUE(fallbackShown());
}

}  // namespace
}  // namespace ov
