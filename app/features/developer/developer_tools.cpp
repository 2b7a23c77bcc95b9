#include "app/features/developer/developer_tools.h"

#include "app/common/string.h"

namespace ov {

QStringList messageTestTexts(const AppLocalizations& t) {
  // The banner levels' own names, the same in every language.
  QStringList texts;
  for (const char* level : {"info", "success", "warning", "error"})
    texts.append(QString::fromLatin1(level) + QStringLiteral(": ") + t.messageTestTip());
  return texts;
}

QList<Log> logBurst(int count) {
  QList<Log> logs;
  logs.reserve(count);
  for (int i = 0; i < count; ++i)
    logs.append(Log::app(QStringLiteral("[") + QString::number(i) + QStringLiteral("]") + generateRandomString()));
  return logs;
}

}  // namespace ov
