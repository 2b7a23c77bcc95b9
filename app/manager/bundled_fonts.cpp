#include "app/manager/bundled_fonts.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

#include "app/common/path.h"
#include "app/common/print.h"
#include "app/common/ui/small_pieces.h"

namespace ov {

QString bundledFontsFolder() { return QDir(AppPath::executableDirPath()).filePath(QStringLiteral("assets/fonts")); }

QStringList loadBundledFonts(const QString& folder) {
  QStringList families;
  const QDir dir(folder);
  for (const QString& name : dir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files, QDir::Name)) {
    const int id = QFontDatabase::addApplicationFont(dir.filePath(name));
    if (id < 0) {
      commonPrint().log(QStringLiteral("Failed to load the font ") + dir.filePath(name), LogLevel::warning);
      continue;
    }
    for (const QString& family : QFontDatabase::applicationFontFamilies(id))
      if (!families.contains(family)) families.push_back(family);
  }
  // The files name their family with a space; styles ask for the short name.
  const QString code = QStringLiteral("JetBrains Mono");
  const QString shortName = QString::fromLatin1(FontFamilyTextStyle::kJetBrainsMono);
  if (families.contains(code)) QFont::insertSubstitution(shortName, code);
  else if (!QFontDatabase::hasFamily(code)) substituteMonospace({shortName, code});
  return families;
}

void substituteMonospace(const QStringList& families) {
  // The generic name itself is no family: substituting it would still end at sans-serif, so the
  // face it resolves to stands in.
  const QString face = QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family();
  for (const QString& family : families) {
    QFont::removeSubstitutions(family);
    QFont::insertSubstitution(family, face);
  }
}

}  // namespace ov
