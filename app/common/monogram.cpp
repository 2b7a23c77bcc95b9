#include "app/common/monogram.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace ov {

QString monogramMark(const QString& name) {
  if (name.isEmpty()) return {};
  static const QRegularExpression letter(QStringLiteral("[\\p{L}\\p{N}]"),
                                         QRegularExpression::UseUnicodePropertiesOption);
  const QRegularExpressionMatch m = letter.match(name);
  if (m.hasMatch()) return m.captured(0).toUpper();
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
  const qsizetype end = graphemes.toNextBoundary();
  return name.left(end > 0 ? end : name.size());
}

}  // namespace ov
