#include "app/manager/bundled_fonts.h"

#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/common/ui/small_pieces.h"

namespace ov {
namespace {

// The build puts the code font and its licence beside the program; loading them registers the
// family under its own name, and styles that ask for the short name get it.
TEST(BundledFontsTest, TheShippedCodeFontLoadsWithItsLicenceAndStylesFindIt) {
  const QString folder = QStringLiteral(OV_FONT_ASSETS);
  EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/LICENSE-JetBrainsMono")));
  const QStringList families = loadBundledFonts(folder);
  ASSERT_TRUE(families.contains(QStringLiteral("JetBrains Mono"))) << families.join(", ").toStdString();
  tk::TextStyle base;
  base.fontSize = 13;
  const tk::TextStyle style = FontFamilyTextStyle::toJetBrainsMono(base);
  EXPECT_EQ(style.fontFamily, QStringLiteral("JetBrainsMono"));
  EXPECT_EQ(style.fontSize, 13);
  const QFontInfo shown(style.toFont());
  EXPECT_EQ(shown.family(), QStringLiteral("JetBrains Mono"));
  EXPECT_TRUE(shown.fixedPitch());
}

// Without the code font, code text keeps its columns: fontconfig answers a family it does not
// have with the sans-serif face, so the missing name is made to stand for the monospace one.
TEST(BundledFontsTest, AMissingCodeFamilyIsSetInTheMonospaceFaceNotTheSansSerifOne) {
  EXPECT_FALSE(QFontInfo(QFont(QStringLiteral("Absent Code Face"))).fixedPitch()) << "the fault without a substitute";
  const QString gone = QStringLiteral("Gone Code Face");
  substituteMonospace({gone});
  const QFontInfo shown{QFont(gone)};
  EXPECT_TRUE(shown.fixedPitch()) << shown.family().toStdString();
  QFont::removeSubstitutions(gone);
}

TEST(BundledFontsTest, AFileThatIsNoFontIsSkippedAndAMissingFolderLoadsNothing) {
  QTemporaryDir dir;
  QFile broken(dir.filePath(QStringLiteral("Broken.ttf")));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a font");
  broken.close();
  EXPECT_TRUE(loadBundledFonts(dir.path()).isEmpty());
  EXPECT_TRUE(loadBundledFonts(dir.filePath(QStringLiteral("missing"))).isEmpty());
}

}  // namespace
}  // namespace ov
