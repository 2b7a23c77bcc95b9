/*
 * Answers whether the surrounding page is shown, rebuilding the caller when that answer changes.
 */
#include "app/tavik_ui/goo/page_activity.h"

namespace tavik {

bool PageActivityScope::isActiveOf(tk::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<PageActivityScope>();
  return scope ? scope->active : true;
}

}  // namespace tavik
