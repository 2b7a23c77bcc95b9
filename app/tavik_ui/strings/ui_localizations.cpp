/*
 * Looks up the kit's words in the nearest scope, with one lookup that tolerates their absence and
 * one that throws.
 */
#include "app/tavik_ui/strings/ui_localizations.h"

#include <stdexcept>

namespace tavik {

const UiLocalizations* UiLocalizations::maybeOf(tk::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<UiLocalizationsScope>();
  // A scope holding a null pointer reads the same as no scope.
  return scope ? scope->words.get() : nullptr;
}

const UiLocalizations& UiLocalizations::of(tk::BuildContext& context) {
  const UiLocalizations* words = maybeOf(context);
  if (!words) throw std::logic_error("UiLocalizations.of: no UiLocalizationsScope above this control");
  return *words;
}

}  // namespace tavik
