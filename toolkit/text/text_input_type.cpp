/*
 * Translates a text field's settings into Qt's input-method hints and enter-key type. Hints are
 * gathered by adding flags: the kind of text comes first, and nothing set there is taken away by
 * the later steps.
 */
#include "toolkit/text/text_input_type.h"

namespace tk {

Qt::InputMethodHints inputMethodHintsOf(const TextInputConfiguration& c) {
  Qt::InputMethodHints h = Qt::ImhNone;
  switch (c.inputType) {
    case TextInputType::text: break;
    case TextInputType::multiline: h |= Qt::ImhMultiLine; break;
    case TextInputType::number: h |= Qt::ImhFormattedNumbersOnly; break;
    case TextInputType::phone: h |= Qt::ImhDialableCharactersOnly; break;
    case TextInputType::datetime: h |= Qt::ImhDate | Qt::ImhTime; break;
    case TextInputType::emailAddress: h |= Qt::ImhEmailCharactersOnly; break;
    case TextInputType::url: h |= Qt::ImhUrlCharactersOnly; break;
    case TextInputType::visiblePassword: h |= Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData; break;
  }
  // Both switches map to one Qt flag, so turning off either of them turns off prediction.
  if (!c.autocorrect || !c.enableSuggestions) h |= Qt::ImhNoPredictiveText;
  // An obscured number field keeps ImhFormattedNumbersOnly and gains these four flags.
  if (c.obscureText) h |= Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText;
  return h;
}

Qt::EnterKeyType enterKeyTypeOf(TextInputAction action) {
  switch (action) {
    case TextInputAction::unspecified: return Qt::EnterKeyDefault;
    case TextInputAction::done: return Qt::EnterKeyDone;
    case TextInputAction::go: return Qt::EnterKeyGo;
    case TextInputAction::search: return Qt::EnterKeySearch;
    case TextInputAction::send: return Qt::EnterKeySend;
    case TextInputAction::next: return Qt::EnterKeyNext;
    case TextInputAction::previous: return Qt::EnterKeyPrevious;
    case TextInputAction::newline: return Qt::EnterKeyReturn;
  }
  // Reached when action holds a value outside the enumerators, since the listed cases return.
  return Qt::EnterKeyDefault;
}

}  // namespace tk
