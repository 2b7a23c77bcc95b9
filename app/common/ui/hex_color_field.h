#pragma once
// A colour as six hexadecimal digits in a pill-shaped filled field: it shows the given colour,
// keeps only hexadecimal digits (at most six, upper-cased) of what is typed or pasted, and
// reports a colour once all six are there.

#include <QColor>

#include <functional>
#include <memory>

#include "toolkit/text/text_editing.h"
#include "toolkit/widgets/component.h"

namespace tk {
class Clipboard;
}

namespace ov {

// The field's one input filter: hexadecimal digits of the edit, at most six, upper-cased; the
// caret stays after the digits that stood before it.
tk::TextEditingValue formatHexColorEdit(const tk::TextEditingValue& oldValue, const tk::TextEditingValue& newValue);

class HexColorField final : public tk::StatefulWidget {
 public:
  HexColorField(QColor color, std::function<void(QColor)> onChanged, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), color(color), onChanged(std::move(onChanged)) {}
  QColor color;
  std::function<void(QColor)> onChanged;
  tk::Clipboard* clipboard = nullptr;  // null: the system's
  std::unique_ptr<tk::StateBase> createState() const override;
};

class HexColorFieldState final : public tk::State<HexColorField> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& old) override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  tk::TextEditingController& controller() { return *_controller; }

 private:
  void handleChanged(const QString& text);
  std::unique_ptr<tk::TextEditingController> _controller;
};

}  // namespace ov
