/*
 * Builds the font selection page and switches its row labels to their own fonts step by step. The
 * installed families arrive after `initState` and rebuild the page, whose family rows wrap their
 * names in `FontLabel`. Labels enter themselves by id in a static map and share one static queue;
 * a post-frame callback takes a step, rebuilds the label it names and registers the next step. Map
 * and queue use no lock, so labels and steps must stay on one thread.
 */
#include "app/features/font_family/ui/font_family_view.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/null_status_illustrations.h"
#include "app/common/ui/form/selection_sheet.h"
#include "app/common/ui/state_scope.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/routes/route_motion_hold.h"
#include "app/tavik_ui/status/null_status.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/text.h"

#include <unordered_map>

namespace ov {

namespace {

using tk::WidgetRef;

// The label states alive, by id: the queue holds ids, a step finds its states here.
std::unordered_map<FontLabelQueue::Id, _FontLabelState*>& fontLabelStates() {
  static std::unordered_map<FontLabelQueue::Id, _FontLabelState*> states;
  return states;
}

FontLabelQueue::Id nextFontLabelId() {
  // The first id is 1, which leaves 0 for a state that has not run `initState`. Ids are not
  // reused, so an old one cannot reach a newer label.
  static FontLabelQueue::Id next = 0;
  return ++next;
}

}  // namespace

FontFamiliesReader FontFamiliesSource::of(tk::BuildContext& context) {
  const auto* source = context.getInheritedWidgetOfExactType<FontFamiliesSource>();
  return source ? source->read : FontFamiliesReader();
}

std::unique_ptr<tk::StateBase> FontFamilyView::createState() const { return std::make_unique<_FontFamilyViewState>(); }

void _FontFamilyViewState::initState() {
  _guard.run(loadSystemFontFamilies(FontFamiliesSource::of(context())), [this](QList<QString> families) {
    QList<FontChoice> choices;
    choices.reserve(families.size());
    for (QString& family : families) choices.append(FontChoice{std::move(family)});
    // An empty result is stored too: `_installed` then has a value, which tells "none found" from
    // "not arrived yet".
    setState([&] { _installed = std::move(choices); });
  });
}

WidgetRef _FontFamilyViewState::build(tk::BuildContext& context) {
  const AppLocalizations t = AppLocalizations::of(context);
  QList<SelectionSection<FontChoice>> sections{{std::nullopt, {FontChoice{}}, nullptr}};
  // The default choice has its own section above in every case. An empty list adds no second
  // section and, being set, no status below either.
  if (_installed && !_installed->isEmpty()) sections.append({t.installedFonts(), *_installed, nullptr});
  auto sheet = tk::make<SelectionSheet<FontChoice>>(
      t.fontFamily(), sections,
      [defaultText = t.defaultText()](const FontChoice& c) { return c.family.value_or(defaultText); },
      [container = &StateScope::containerOf(context)](const FontChoice& c) {
        container->notifier(themeSettingProvider).update([&c](ThemeProps props) {
          // Only the font changes; the other theme settings go back as they came.
          props.fontFamily = c.family;
          return props;
        });
      });
  sheet->decorate = [](const FontChoice& c, WidgetRef label) -> WidgetRef {
    // The default row names no family, so its label needs no turn in the queue.
    return c.family ? WidgetRef(tk::make<FontLabel>(*c.family, std::move(label))) : label;
  };
  // A stored family no longer installed matches no row.
  sheet->selectedOf = [](StateWatches& watches, tk::BuildContext& context) -> std::optional<FontChoice> {
    return FontChoice{watches.select(context, themeSettingProvider, [](const ThemeProps& p) { return p.fontFamily; })};
  };
  if (!_installed) sheet->status = tk::make<tavik::NullStatus>(illustrationOf(NullStatusIllustration::fonts));
  return sheet;
}

FontLabelQueue& _FontLabelState::queue() {
  static FontLabelQueue shared;
  return shared;
}

std::unique_ptr<tk::StateBase> FontLabel::createState() const { return std::make_unique<_FontLabelState>(); }

void _FontLabelState::initState() {
  _id = nextFontLabelId();
  fontLabelStates()[_id] = this;
  _request();
}

void _FontLabelState::didUpdateWidget(const tk::Widget& old) {
  if (static_cast<const FontLabel&>(old).family != widget().family) _request();
}

void _FontLabelState::dispose() {
  // The id leaves both places: an entry left in the map would point to a destroyed state.
  queue().remove(_id);
  fontLabelStates().erase(_id);
}

void _FontLabelState::_request() {
  if (queue().isShown(widget().family)) return;
  queue().request(_id, widget().family);
  _schedule();
}

void _FontLabelState::_schedule() {
  if (!queue().schedule()) return;
  // The callback captures no label, since the one that registered it may be disposed before the
  // frame ends.
  tk::Scheduler::instance().addPostFrameCallback([](tk::Duration) { _showNext(); });
  tk::Scheduler::instance().scheduleFrame();
}

void _FontLabelState::_showNext() {
  const auto mounted = [](FontLabelQueue::Id id) {
    const auto it = fontLabelStates().find(id);
    return it != fontLabelStates().end() && it->second->mounted();
  };
  const auto busy = [](FontLabelQueue::Id id) {
    // `at` finds the id because the queue asks `busy` only after `mounted` has found it.
    tk::BuildContext& context = fontLabelStates().at(id)->context();
    if (tavik::isRouteMoving(context)) return FontLabelQueue::Busy::routeMoving;
    if (const tk::ScrollableState* list = tk::Scrollable::maybeOf(context);
        list && list->position().isScrollingNotifier().value())
      return FontLabelQueue::Busy::scrolling;
    return FontLabelQueue::Busy::no;
  };
  const FontLabelQueue::Step step = queue().showNext(mounted, busy);
  switch (step.next) {
    case FontLabelQueue::Next::retry:
      // The step still counts as pending, so `_schedule` would return without registering
      // anything; the callback is added directly.
      tk::Scheduler::instance().addPostFrameCallback([](tk::Duration) { _showNext(); });
      return;
    case FontLabelQueue::Next::retryWithFrame:
      tk::Scheduler::instance().addPostFrameCallback([](tk::Duration) { _showNext(); });
      tk::Scheduler::instance().scheduleFrame();
      return;
    case FontLabelQueue::Next::done: break;
  }
  if (step.shown) fontLabelStates().at(*step.shown)->setState();
  // Claims a further step if labels still wait: three labels of three new families take three
  // frames.
  _schedule();
}

WidgetRef _FontLabelState::build(tk::BuildContext& context) {
  // The shared queue is the only record of the switch, so the `setState` after a step passes no
  // value.
  if (!queue().isShown(widget().family)) return widget().child;
  tk::TextStyle style;
  style.fontFamily = widget().family;
  return tk::DefaultTextStyle::merge(context, style, widget().child);
}

}  // namespace ov
