#pragma once

// The forms' issue banner (`_Banner`: a glyph and a message on a rounded box in two colours) and
// `ErrorBanner`, which shows it for a failure in the error-container colours and takes no
// height without one. The editors and forms put it above their fields.

#include "app/models/glyph.h"
#include "toolkit/widgets/component.h"

#include <QColor>
#include <QString>

#include <optional>

namespace ov {

class _Banner final : public tk::StatelessWidget {
 public:
  _Banner(Glyph glyph, QString message, QColor box, QColor content)
      : glyph(std::move(glyph)), message(std::move(message)), box(box), content(content) {}
  Glyph glyph;
  QString message;
  QColor box, content;
  static constexpr double kRadius = 24;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

class ErrorBanner final : public tk::StatelessWidget {
 public:
  explicit ErrorBanner(std::optional<QString> message, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), message(std::move(message)) {}
  std::optional<QString> message;  // none: nothing shown
  static constexpr tk::Duration kResize = std::chrono::milliseconds(300);
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace ov
