#pragma once

// The stored font family when it is installed, else none: a family uninstalled since it was
// chosen leaves the app in its default font rather than in whatever the system substitutes.

#include <QString>

#include <optional>

namespace ov {

std::optional<QString> installedFontFamily(const std::optional<QString>& family);

}  // namespace ov
