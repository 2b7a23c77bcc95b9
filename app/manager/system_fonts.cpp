#include "app/manager/system_fonts.h"

#include "app/common/print.h"
#include "app/orvane_api/api/system.h"

namespace ov {

namespace {

QCoro::Task<QList<QString>> readFamilies(FontFamiliesReader read) {
  QList<QString> families;
  try {
    families = co_await read();
  } catch (...) {
    commonPrint().log(QStringLiteral("loadSystemFontFamilies: ") + compactError(std::current_exception()),
                      LogLevel::warning);
    families.clear();
  }
  co_return families;
}

}  // namespace

QCoro::Task<QList<QString>> loadSystemFontFamilies(const FontFamiliesReader& read) {
  // A copy of a named value: GCC 12 destroys a temporary passed to a coroutine twice.
  FontFamiliesReader reader = read ? read : FontFamiliesReader([] { return systemFontFamilies(); });
  return readFamilies(reader);
}

}  // namespace ov
