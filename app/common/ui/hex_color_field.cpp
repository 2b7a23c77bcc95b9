#include "app/common/ui/hex_color_field.h"

#include "app/common/hex_color.h"
#include "app/l10n/l10n.h"
#include "app/tavik_ui/fields/input_decoration.h"
#include "app/tavik_ui/fields/text_field.h"

namespace ov {

namespace {
QString digitsOf(const QColor& color) { return hexDigitsOf(color.rgb()); }
}  // namespace

tk::TextEditingValue formatHexColorEdit(const tk::TextEditingValue&, const tk::TextEditingValue& newValue) {
  tk::TextEditingValue out;
  out.text = filterHexColorInput(newValue.text);
  const int caret = std::clamp(newValue.selection.extent, 0, int(newValue.text.size()));
  const int kept = int(filterHexColorInput(newValue.text.left(caret)).size());
  out.selection = tk::TextSelection::collapsed(std::min(kept, int(out.text.size())));
  return out;
}

std::unique_ptr<tk::StateBase> HexColorField::createState() const { return std::make_unique<HexColorFieldState>(); }

void HexColorFieldState::initState() {
  _controller = std::make_unique<tk::TextEditingController>(digitsOf(widget().color));
}

void HexColorFieldState::didUpdateWidget(const tk::Widget& old) {
  const QColor before = static_cast<const HexColorField&>(old).color;
  const QColor now = widget().color;
  if (before == now) return;
  // The echo of a colour the user has just typed leaves the text and caret alone.
  const auto typed = parseHexColor(_controller->text());
  if (typed && *typed == now.rgb()) return;
  const QString digits = digitsOf(now);
  _controller->setValue({digits, tk::TextSelection::collapsed(int(digits.size())), {}});
}

void HexColorFieldState::handleChanged(const QString& text) {
  if (const auto rgb = parseHexColor(text); rgb && widget().onChanged) widget().onChanged(QColor::fromRgb(*rgb));
}

tk::WidgetRef HexColorFieldState::build(tk::BuildContext& context) {
  const AppLocalizations t = AppLocalizations::of(context);
  auto field = tk::make<tavik::TextField>(_controller.get());
  tavik::InputDecoration decoration;
  decoration.hintText = t.hex();
  decoration.prefixText = QStringLiteral("#");
  decoration.filled = true;
  field->decoration = decoration;
  field->inputFormatters = {&formatHexColorEdit};
  field->clipboard = widget().clipboard;
  field->onChanged = [this](const QString& text) { handleChanged(text); };
  auto themed = tk::make<tavik::FilledInputTheme>(field);
  themed->borderRadius = tk::BorderRadius::circular(1000);
  return themed;
}

}  // namespace ov
