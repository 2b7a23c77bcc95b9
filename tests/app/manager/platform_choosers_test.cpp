// The program's shared choosers over a fake chooser put in their place: each way of picking or
// saving a file or an image asks the one chooser, starting in the downloads folder.

#include "app/common/exception.h"
#include "app/manager/platform_choosers.h"
#include "tests/app/common/recording_file_chooser.h"
#include "tests/app/common/task_runner.h"
#include "tests/app/models/profile/app_folder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace ov::testing {
namespace {

// Puts choosers built on the recording one in the program's shared place for the length of a test.
// Members are built before the constructor's body runs, so chooser is ready when it is handed
// over.
class PlatformChoosersTest : public ::testing::Test {
 protected:
  PlatformChoosersTest() { _previous = replacePlatformChoosers(std::make_shared<PlatformChoosers>(chooser)); }
  // Puts back what was there before, so later tests do not meet this fixture's chooser.
  ~PlatformChoosersTest() override { replacePlatformChoosers(_previous); }
  QString downloads() const { return appPath().downloadDirPath(); }

  ScopedAppFolder folder;
  std::shared_ptr<RecordingChooser> chooser = std::make_shared<RecordingChooser>();

 private:
  std::shared_ptr<PlatformChoosers> _previous;
};

TEST_F(PlatformChoosersTest, PickingAFileSavingOneAndPickingAnImageAskTheSharedChooser) {
  // The save further down writes a real file into this folder, so it has to exist first.
  QDir().mkpath(downloads());
  const QString picked = folder.root() + QStringLiteral("/config.yaml");
  const QString saved = downloads() + QStringLiteral("/export.yaml");
  // One answer for each question, in the order asked: the file to open, the place to save, and
  // none for the image, which counts as cancelled.
  chooser->answers = {QUrl::fromLocalFile(picked), QUrl::fromLocalFile(saved), std::nullopt};

  const std::optional<PickedFile> file = await(platformChoosers().picker.pickerFile());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->name, QStringLiteral("config.yaml"));
  EXPECT_EQ(file->path, picked);
  EXPECT_EQ(await(platformChoosers().picker.saveFile(QStringLiteral("export.yaml"), "mixed-port: 7890\n")),
            std::optional(QUrl::fromLocalFile(saved)));
  // The chooser just names a place; the content is written by saveFile, so it is read back from
  // disk.
  QFile written(saved);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), "mixed-port: 7890\n");
  EXPECT_EQ(await(platformChoosers().qrCodePicker.pickerConfigQRCode()), std::nullopt);  // cancelled

  ASSERT_EQ(chooser->asked.size(), 3);
  FileChooserRequest open;
  open.folder = downloads();
  FileChooserRequest save;
  save.kind = FileChooserRequest::Kind::saveFile;
  save.folder = downloads();
  save.name = QStringLiteral("export.yaml");
  // An image is asked for like any other file to open, with the image filter as the sole
  // difference.
  FileChooserRequest image = open;
  image.filters = {imageFileFilter()};
  EXPECT_EQ(chooser->asked[0], open);
  EXPECT_EQ(chooser->asked[1], save);
  EXPECT_EQ(chooser->asked[2], image);
}

}  // namespace
}  // namespace ov::testing
