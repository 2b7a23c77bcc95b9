#pragma once

// The installed font families for the font setting (fontconfig, through the native library).

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>

namespace ov {

using FontFamiliesReader = std::function<QCoro::Task<QList<QString>>()>;

// The families; a failure logs "loadSystemFontFamilies: " with the error as a warning and gives
// an empty list. Without a reader, the native library's systemFontFamilies.
QCoro::Task<QList<QString>> loadSystemFontFamilies(const FontFamiliesReader& read = {});

}  // namespace ov
