#pragma once
// What a text field tells the input method about its text: the kind of text (an on-screen
// keyboard picks its layout from it), the enter key's action and whether the input method may
// correct and suggest. Desktop input methods read them as Qt's input-method hints.

#include <Qt>

namespace tk {

enum class TextInputType { text, multiline, number, phone, datetime, emailAddress, url, visiblePassword };

enum class TextInputAction { unspecified, done, go, search, send, next, previous, newline };

struct TextInputConfiguration {
  TextInputType inputType = TextInputType::text;
  TextInputAction inputAction = TextInputAction::unspecified;
  bool obscureText = false;
  bool autocorrect = true;
  bool enableSuggestions = true;
  bool operator==(const TextInputConfiguration&) const = default;
};

// A hidden text is sensitive, never predicted and never stored by the input method, whatever
// its kind says.
Qt::InputMethodHints inputMethodHintsOf(const TextInputConfiguration& c);
Qt::EnterKeyType enterKeyTypeOf(TextInputAction action);

}  // namespace tk
