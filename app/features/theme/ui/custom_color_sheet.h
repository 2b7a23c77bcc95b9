#pragma once

// The primary colour section's colour sheet: a preview of the app in the candidate colour (a
// light and a dark miniature beside its hexadecimal field) above the palette. Confirming closes
// the sheet and hands the colour over once the sheet is gone; closing it any other way hands
// over nothing.

#include <QColor>

#include <functional>
#include <optional>

#include "app/common/ui/palette.h"
#include "app/common/ui/state_scope.h"
#include "toolkit/widgets/component.h"

namespace ov {

class _CustomColorSheet final : public tk::StatefulWidget {
 public:
  _CustomColorSheet(qint64 color, std::function<void(qint64)> onConfirm, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), color(color), onConfirm(std::move(onConfirm)) {}
  qint64 color;  // ARGB to start from
  std::function<void(qint64)> onConfirm;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _CustomColorSheetState final : public tk::State<_CustomColorSheet> {
 public:
  void initState() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  const ColorHolder& controller() const { return _controller; }

 private:
  void _confirm();
  ColorHolder _controller;           // the colour being edited
  std::optional<qint64> _confirmed;  // handed over when the sheet goes
};

class _CustomColorPreview final : public tk::StatefulWidget {
 public:
  _CustomColorPreview(QColor color, std::function<void(QColor)> onChanged, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), color(color), onChanged(std::move(onChanged)) {}
  QColor color;
  std::function<void(QColor)> onChanged;  // a complete six-digit entry, opaque
  std::unique_ptr<tk::StateBase> createState() const override;
  static constexpr double kRadius = 24, kGap = 12;
  static constexpr double kDrawnWidth = 96, kDrawnHeight = 128, kShownWidth = 72, kShownHeight = 96, kScreenRadius = 16;
};

class _CustomColorPreviewState final : public tk::State<_CustomColorPreview> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override;

 private:
  StateWatches _watches{this};
};

// Opens the sheet over `context` resting at 0.9 of the height (the next page of the sheet the
// context is in, when it is in one); `onConfirm` gets the confirmed ARGB value.
void showCustomColorSheet(tk::BuildContext& context, qint64 color, std::function<void(qint64)> onConfirm);

}  // namespace ov
