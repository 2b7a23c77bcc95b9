#pragma once
// A kit text field (or a column of them) at the top left of a view, with the handles its tests
// read: the editable core, the decorator, key presses through the focus manager and typing.

#include "app/l10n/locale.h"
#include "app/tavik_ui/fields/text_field.h"
#include "app/tavik_ui/strings/ui_localizations.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/text/clipboard.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/editable_text.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {

using namespace std::chrono_literals;

class FieldFixture : public ::testing::Test {
 protected:
  ~FieldFixture() override { tk::FocusManager::instance().rootScope().requestFocus(); }

  // A field 300 wide with a hint, on the controller and the fake clipboard.
  std::shared_ptr<TextField> field(std::optional<InputDecoration> decoration = InputDecoration{.hintText = QStringLiteral("Name")}) {
    auto f = tk::make<TextField>(&controller, fieldKey);
    f->decoration = std::move(decoration);
    f->clipboard = &clipboard;
    f->focusNode = &node;
    return f;
  }
  void pump(tk::WidgetRef w, tk::TextDirection direction = tk::TextDirection::ltr) {
    tester.pumpWidget(withKitWords(tk::make<Theme>(theme, tk::make<tk::Directionality>(direction,
                      tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::SizedBox>(300.0, std::nullopt, std::move(w)))))));
  }
  // The kit's English words above a subtree, as the app's root places them.
  static tk::WidgetRef withKitWords(tk::WidgetRef child) {
    static const UiLocalizationsRef english =
        std::make_shared<UiLocalizationsOf<ov::AppUiLocalizations>>(ov::UiLocalizationsLoader::load(ov::Locale{"en", {}, {}}));
    return tk::make<UiLocalizationsScope>(english, std::move(child));
  }
  TextFieldState& state() { return *tester.findState<TextFieldState>(); }
  tk::RenderEditable& core() { return *tester.findState<tk::EditableTextState>()->renderEditable(); }
  const tk::EditableText& coreWidget() {
    return static_cast<const tk::EditableText&>(tester.find([](tk::Element& e) { return dynamic_cast<const tk::EditableText*>(&e.widget()); })->widget());
  }
  const InputDecorator* decorator() {
    tk::Element* e = tester.find([](tk::Element& x) { return dynamic_cast<const InputDecorator*>(&x.widget()) != nullptr; });
    return e ? static_cast<const InputDecorator*>(&e->widget()) : nullptr;
  }
  tk::RenderBox& fieldBox() { return *tester.renderBoxOf(fieldKey); }
  // The core's rectangle inside the field's.
  QRectF coreRect() {
    const QPointF at = core().localToGlobal({}) - fieldBox().localToGlobal({});
    return QRectF(at, core().size());
  }
  // The text widgets showing exactly `data`.
  const tk::Text* textShowing(const QString& data) {
    tk::Element* e = tester.find([&](tk::Element& x) {
      const auto* t = dynamic_cast<const tk::Text*>(&x.widget());
      return t && t->data == data;
    });
    return e ? static_cast<const tk::Text*>(&e->widget()) : nullptr;
  }
  tk::KeyEventResult key(int k, Qt::KeyboardModifiers m = Qt::NoModifier, QString text = {}) {
    const tk::KeyEventResult r = tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, k, m, std::move(text)});
    tester.pump(16ms);
    return r;
  }
  void type(const QString& s) {
    for (int i = 0; i < s.size();) {
      const int n = tk::nextGrapheme(s, i);
      key(0, Qt::NoModifier, s.mid(i, n - i));
      i = n;
    }
  }
  void focus() {
    node.requestFocus();
    tester.pump(16ms);
  }

  // The controller, the node and the clipboard outlive the view that uses them.
  tk::MemoryClipboard clipboard;
  tk::TextEditingController controller;
  tk::FocusNode node{QStringLiteral("field")}, other{QStringLiteral("other")};
  tk::KeyRef fieldKey = tk::valueKey("field");
  ThemeDataRef theme = ThemeData::create();
  tk::ViewTester tester{QSizeF(400, 300)};
};

}  // namespace tavik
