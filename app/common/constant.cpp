/*
 * Builds the pipe name once, on first use, and computes call guards: 3000 ms with factor 2 gives
 * 11000 ms.
 */
#include "app/common/constant.h"

#include "app/common/snowflake.h"

namespace ov {

const QString& windowsPipeName() {
    static const QString name = QStringLiteral("\\\\.\\pipe\\HarbexCore_") + _randomPipeId();
    return name;
}

std::chrono::milliseconds coreGuardFor(qint64 ms, int budgetFactor) {
    return std::chrono::milliseconds(ms * budgetFactor + 5000);
}

}  // namespace ov
