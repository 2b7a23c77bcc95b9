/*
 * Turns the back button, back keys and the mouse's back button into requests to pop a route. They
 * all end in maybePop(), so the route can still decline. The bar button finds its navigator from
 * the page's context, while the scope asks a supplied function each time an event arrives.
 */
#include "app/common/ui/route_back.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/models/path_glyph.h"
#include "app/tavik_ui/app_bar/app_bar.h"
#include "app/tavik_ui/routes/navigator.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/gesture_detector.h"

namespace ov {

namespace {

void popTop(const std::function<tk::NavigatorState*()>& navigator) {
  tk::NavigatorState* nav = navigator ? navigator() : nullptr;
  // A navigator with nothing to pop is left alone.
  if (nav && nav->canPop()) nav->maybePop();
}

}  // namespace

const Glyph& backGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M19 12H5M11 6l-6 6 6 6"}});
  return glyph;
}

bool impliesAppBarDismissal(const tk::ModalRoute* route) { return route && !route->isFirst(); }

tk::WidgetRef pageBackButton(tk::BuildContext& context) {
  // A null route counts as having nothing to go back to, so no button is made then either.
  if (!impliesAppBarDismissal(tavik::routeOf(context))) return nullptr;
  tavik::IconButtonData back;
  back.glyph = backGlyph();
  back.tooltip = AppLocalizations::of(context).back();
  // The navigator is looked up at the press, not at build time, so the context must stay valid as
  // long as the button can be pressed.
  back.onPressed = tavik::ActionRef([&context] {
    if (tk::NavigatorState* nav = tk::Navigator::maybeOf(context)) nav->maybePop();
  });
  return tk::make<tavik::AppBarActionButton>(back);
}

bool isBackKey(const tk::KeyEvent& event) {
  if (event.type == tk::KeyEvent::Type::up) return false;
  // Masking drops flags such as the keypad one: Alt+Left from the keypad still matches, while
  // Alt+Shift+Left does not.
  const Qt::KeyboardModifiers held =
      event.modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  return (event.key == Qt::Key_Escape && held == Qt::NoModifier) || (event.key == Qt::Key_Left && held == Qt::AltModifier);
}

bool isBackPress(const tk::PointerEvent& event) {
  return event.type == tk::PointerEventType::down && (event.buttons & Qt::BackButton) != 0;
}

tk::WidgetRef RouteBackScope::build(tk::BuildContext&) const {
  auto focus = tk::make<tk::Focus>(child);
  // The node only receives keys bubbling up from its descendants; it never takes focus or becomes
  // a stop in Tab traversal.
  focus->canRequestFocus = false;
  focus->skipTraversal = true;
  focus->debugLabel = QStringLiteral("RouteBackScope");
  focus->onKeyEvent = [navigator = navigator](tk::FocusNode&, const tk::KeyEvent& e) {
    if (!isBackKey(e)) return tk::KeyEventResult::ignored;
    popTop(navigator);
    // A back key is consumed even when no route was popped.
    return tk::KeyEventResult::handled;
  };
  auto listener = tk::make<tk::Listener>(focus);
  listener->behavior = tk::HitTestBehavior::translucent;
  listener->onPointerDown = [navigator = navigator](const tk::PointerEvent& e) {
    if (isBackPress(e)) popTop(navigator);
  };
  return listener;
}

}  // namespace ov
