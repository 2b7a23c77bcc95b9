/*
 * Passes the stored family on when Qt's font database has it, and otherwise gives none.
 */
#include "app/features/font_family/ui/installed_font_family.h"

#include <QFontDatabase>

namespace ov {

std::optional<QString> installedFontFamily(const std::optional<QString>& family) {
  if (!family || !QFontDatabase::hasFamily(*family)) return std::nullopt;
  return family;
}

}  // namespace ov
