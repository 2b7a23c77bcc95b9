#pragma once

// The row kinds of the custom proxy editor: a text row (digits only, commas refused, obscured,
// with a suffix), a switch row and a picker row showing its value and a chevron. They hold
// nothing of the proxy: values come in, changes go out through the callbacks.

#include <QString>

#include <functional>
#include <optional>

#include "app/common/json.h"
#include "toolkit/widgets/component.h"

namespace ov {

struct ProxyTextRowSpec {
  QString identity;  // the field's key and the editor's field generation: a new one takes the value afresh
  int maxLength = 512;
  QString label;
  QString value;
  bool digitsOnly = false;  // number keyboard; the change is the integer typed, null when none
  bool policyName = false;  // commas removed as typed
  bool obscureText = false;
  bool invalid = false;
  std::optional<QString> hintText;  // none: "Optional"
  tk::WidgetRef leading;
  tk::WidgetRef suffix;
  std::function<void(const Json&)> onChanged;  // the text, or for digits the integer (null when none)
};

tk::WidgetRef proxyTextRow(tk::BuildContext& context, ProxyTextRowSpec spec);
tk::WidgetRef proxySwitchRow(std::function<void(bool)> onChanged, const QString& label, bool value,
                             tk::WidgetRef leading = nullptr);
tk::WidgetRef proxyPickerRow(tk::BuildContext& context, std::function<void()> onTap, const QString& label,
                             const QString& value, tk::WidgetRef leading = nullptr);

}  // namespace ov
