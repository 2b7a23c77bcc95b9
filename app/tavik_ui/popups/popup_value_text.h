#pragma once
#include "toolkit/widgets/component.h"

#include <QString>

namespace tavik {

// The value shown on a menu's trigger button. A new value grows or shrinks the text's box over
// 300 ms (ease-out cubic) while the old text fades out in the first 40 % and the new one fades in
// from 30 %, each blurred while it is faint.
class PopupValueText final : public tk::StatelessWidget {
 public:
  explicit PopupValueText(QString value, tk::KeyRef key = nullptr) : tk::StatelessWidget(std::move(key)), value(std::move(value)) {}
  QString value;
  static constexpr tk::Duration kDuration = std::chrono::milliseconds(300);
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace tavik
