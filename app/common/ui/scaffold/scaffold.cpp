/*
 * Builds a page's scaffold: its bar with leading button, title and actions, the search, the sort
 * mode and a sheet's foot buttons. ScaffoldState::build() first works out the sheet form, which
 * decides between a search docked at the foot and one that grows out of the bar's search button.
 * The bar's content is rebuilt through _barChange, apart from the page. To open or close the bar
 * search, the handlers measure the buttons into _origin, change the query and start _motion, whose
 * frames drive the pill, the fades and the swells; _settled turns true once the search rests open.
 */
#include "app/common/ui/scaffold/scaffold.h"

#include "app/common/ui/route_back.h"
#include "app/l10n/l10n.h"
#include "app/tavik_ui/app_bar/app_bar.h"
#include "app/tavik_ui/app_root/view_scope.h"
#include "app/tavik_ui/bar_items/bar_item_presence.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/buttons/tonal_button.h"
#include "app/tavik_ui/buttons/tonal_group.h"
#include "app/tavik_ui/dialogs/alert_dialog.h"
#include "app/tavik_ui/fields/search_field.h"
#include "app/tavik_ui/glass/glass_scope.h"
#include "app/tavik_ui/glass/glass_style.h"
#include "app/tavik_ui/goo/goo_surface.h"
#include "app/tavik_ui/goo/page_activity.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/popups/popup.h"
#include "app/tavik_ui/progress/activity_indicator.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/routes/pop_scope.h"
#include "app/tavik_ui/scaffold/scaffold.h"
#include "app/tavik_ui/sheets/sheet_navigator.h"
#include "app/tavik_ui/sheets/sheet_scopes.h"
#include "app/tavik_ui/sort/sortable.h"
#include "app/tavik_ui/spring/elastic_press.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/focus/hardware_keyboard.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/exclude_semantics.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/implicit_animations.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/text.h"

#include <algorithm>

namespace ov {

namespace {

using tk::WidgetRef;

double barExtent() { return tavik::TonalButtonSizeExt::extentOf(tavik::TonalButtonSize::bar); }

// Takes no focus, semantics or hits while `inert`.
WidgetRef inertWhile(bool inert, WidgetRef child) {
  // Opacity is left alone: callers that also want the child to vanish fade it themselves.
  if (!inert) return child;
  return tk::make<tk::IgnorePointer>(true, tk::make<tk::ExcludeSemantics>(tk::make<tk::ExcludeFocus>(std::move(child))));
}

// Interpolates the four edges. `t` is not clamped, so a motion that overshoots carries the
// rectangle past its goal: from left 0 to left 100, t = 1.1 gives 110.
QRectF lerpRect(const QRectF& a, const QRectF& b, double t) {
  auto l = [t](double x, double y) { return x + (y - x) * t; };
  return QRectF(QPointF(l(a.left(), b.left()), l(a.top(), b.top())), QPointF(l(a.right(), b.right()), l(a.bottom(), b.bottom())));
}

// The rectangle scaled about its centre by 1 + x × min(16 / its longest side, 0.25).
QRectF lifted(const QRectF& rect, double x) {
  const double longest = std::max(rect.width(), rect.height());
  // An empty rectangle has no longest side to divide by.
  if (longest <= 0) return rect;
  // At x = 1 a 40 × 40 rectangle hits the cap (16 / 40 = 0.4, cut to 0.25) and becomes 50 × 50,
  // while one 320 wide gets 16 / 320 = 0.05 and becomes 336. The longest side thus gains at most
  // 16 for each unit of x.
  const double s = 1 + x * std::min(16 / longest, 0.25);
  const QPointF c = rect.center();
  return QRectF(c.x() - rect.width() * s / 2, c.y() - rect.height() * s / 2, rect.width() * s, rect.height() * s);
}

WidgetRef placed(const QRectF& r, WidgetRef child) {
  auto p = tk::make<tk::Positioned>(std::move(child));
  p->left = r.left();
  p->top = r.top();
  // An overshooting interpolation can turn the size negative, which a layout cannot take.
  p->width = std::max(0.0, r.width());
  p->height = std::max(0.0, r.height());
  return p;
}

// The view at opacity t, blurred by sigma 6 × (1 − t) while that is above 0. The filter stays
// in the tree at sigma 0: dropping it would remount the view, and a field would lose its focus.
WidgetRef blurredIn(WidgetRef view, double t) {
  // Opacity has to stay within 0 and 1, while `t` may overshoot. At t = 0.5 the view is half
  // opaque with sigma 3; at t = 1.1 it is opaque with sigma 0.
  const double shown = std::clamp(t, 0.0, 1.0);
  return tk::make<tk::Filtered>(std::max(0.0, 6 * (1 - t)), std::nullopt, tk::make<tk::Opacity>(shown, std::move(view)));
}

// `child` laid out at `size` from the top-left, whatever the space it is given.
WidgetRef atFullSize(QSizeF size, WidgetRef child, tk::Clip clip) {
  auto p = tk::make<tk::Positioned>(std::move(child));
  p->left = 0;
  p->top = 0;
  p->width = size.width();
  p->height = size.height();
  auto stack = tk::make<tk::Stack>(std::vector<WidgetRef>{p});
  // The stack takes the space it is given while its child keeps `size`, so a smaller space crops
  // the child, or lets it stick out, instead of laying it out again.
  stack->fit = tk::StackFit::expand;
  stack->clipBehavior = clip;
  return stack;
}

// Scales its child about its centre by (1 + s × k) × m and shifts it by x while the motion runs.
class _SearchSwell final : public tk::StatelessWidget {
 public:
  _SearchSwell(const _SearchMotion* motion, double extent, double shrink,
               std::shared_ptr<tk::ValueNotifier<std::optional<_SearchOrigin>>> origin, bool withLeadSwell, WidgetRef child)
      : motion(motion), extent(extent), shrink(shrink), origin(std::move(origin)), withLeadSwell(withLeadSwell),
        child(std::move(child)) {}
  // Not owned: it points at the motion held by ScaffoldState, which must outlive the built
  // subtree.
  const _SearchMotion* motion;
  // The child's width at rest, and how much of it is lost by path 1. A pair of buttons starts two
  // extents wide and loses one.
  double extent, shrink;
  // Null for a pair, which then swells but is neither scaled by the frame nor shifted.
  std::shared_ptr<tk::ValueNotifier<std::optional<_SearchOrigin>>> origin;
  bool withLeadSwell;
  WidgetRef child;
  WidgetRef build(tk::BuildContext&) const override {
    auto self = std::static_pointer_cast<const _SearchSwell>(shared_from_this());
    auto clock = motion->clockRef();
    return tk::make<tk::AnimatedBuilder>(clock, [self](tk::BuildContext&, const WidgetRef& child) -> WidgetRef {
      const _SearchFrame& f = self->motion->frame();
      const double s = f.swell + (self->withLeadSwell ? f.leadSwell : 0);
      // The same rule as in lifted(), on the width that is left. With extent 80 and shrink 40,
      // path 0 gives 16 / 80 = 0.2 and path 1 gives 16 / 40 = 0.4, capped at 0.25. The floor of 1
      // keeps the divisor positive.
      const double k = std::min(16 / std::max(1.0, self->extent - self->shrink * f.path), 0.25);
      double m = 1, x = 0;
      if (self->origin && self->origin->value()) {
        m = f.scale;
        x = self->origin->value()->toField() * f.shift;
      }
      const double scale = (1 + s * k) * m;
      QTransform t;
      // QTransform applies the later call first, so the child is scaled and then moved by the full
      // x; the other order would scale the shift too.
      t.translate(x, 0);
      t.scale(scale, scale);
      return tk::make<tk::Transform>(t, child, tk::Alignment::center());
    }, child);
  }
};

}  // namespace

tk::WidgetRef BaseScaffold(QString title, tk::WidgetRef body) {
  auto s = tk::make<Scaffold>(std::move(body));
  s->title = std::move(title);
  return s;
}

// Sorts the context into three cases: a compact sheet (bottom or form), another sheet, or no
// sheet, which includes a provider of type page. Search docks in the first, stays in the bar in
// the second, and in the third docks on mobile pages that can be dismissed from their bar.
_SheetForm _SheetForm::of(tk::BuildContext& context, bool hasConfirm, bool hasSearch) {
  _SheetForm form;
  const tavik::SheetProvider* sheet = tavik::SheetProvider::of(context);
  const bool inSheet = sheet && sheet->type != tavik::SheetType::page;
  const bool inCompact = sheet && (sheet->type == tavik::SheetType::bottomSheet || sheet->type == tavik::SheetType::formSheet);
  tk::ModalRoute* route = tavik::routeOf(context);
  form.sheetBar = inCompact;
  if (inCompact) {
    form.docked = true;
  } else if (inSheet) {
    form.docked = false;
  } else {
    form.docked = tavik::ViewScope::isMobileOf(context) && impliesAppBarDismissal(route);
  }
  if (inSheet) {
    _SheetPop pop;
    const bool nested = bool(sheet->popSheet);
    // A sheet without its own pop function has no inner pages, so it is at its root. In a nested
    // one the route decides; with no route found it counts as not at root and gets a back button.
    pop.atRoot = !nested || (route && !impliesAppBarDismissal(route));
    // The foot pair replaces both the close button and the bar's confirm action. It is ruled out
    // when the page has a search, which docks at the foot in a form sheet.
    pop.showsFootActions = pop.atRoot && hasConfirm && !hasSearch && sheet->type == tavik::SheetType::formSheet;
    form.sheetPop = pop;
  }
  return form;
}

std::unique_ptr<tk::StateBase> Scaffold::createState() const { return std::make_unique<ScaffoldState>(); }

void ScaffoldState::initState() {
  _appBarState = std::make_shared<tk::ValueNotifier<AppBarSearchStateRef>>(widget().searchState);
  _loading = std::make_shared<tk::ValueNotifier<bool>>(widget().loading);
  _settled = std::make_shared<tk::ValueNotifier<bool>>(false);
  _origin = std::make_shared<tk::ValueNotifier<std::optional<_SearchOrigin>>>(std::nullopt);
  // Joins the notifiers that change the bar's content into the one listenable that buildAppBar()
  // hands to the bar.
  _barChange = std::make_shared<tk::ChangeNotifier>();
  _appBarState->addListener([this] { _barChange->notifyListeners(); });
  _settled->addListener([this] { _barChange->notifyListeners(); });
  _motion = std::make_unique<_SearchMotion>(*this);
  _motion->addStatusListener(_guard.bind([this](tk::AnimationStatus status) {
    // Any status other than the two running ones means the motion has come to rest. The query then
    // tells which end it reached: true after opening, false after closing.
    if (status != tk::AnimationStatus::forward && status != tk::AnimationStatus::reverse) _settled->setValue(isSearching());
  }));
  _focusListener = _focus.addListener([this] { handleSearchFocusChange(); });
  _keyHandler = tk::HardwareKeyboard::instance().addHandler(
      [this](const tk::KeyEvent& e, quint32) { return handleSearchShortcut(e); });
}

void ScaffoldState::didUpdateWidget(const tk::Widget& oldWidget) {
  const auto& old = static_cast<const Scaffold&>(oldWidget);
  if (old.searchState != widget().searchState) {
    // The query lives in the state object held here, not in the one the page passes. It is carried
    // over, so a page that rebuilds with a new search state in the middle of a search does not
    // close it.
    const AppBarSearchStateRef current = _appBarState->value();
    const std::optional<QString> query = current ? current->query : std::nullopt;
    _appBarState->setValue(widget().searchState ? widget().searchState->withQuery(query) : nullptr);
    if (!widget().searchState) {
      // Without a search state there is nothing to animate back to, so the motion is put at its
      // closed end at once.
      _motion->jumpTo(false);
      _settled->setValue(false);
    }
  }
  if (old.loading != widget().loading) _loading->setValue(widget().loading);
  // Sort mode shows no action but its own toggle, and that goes away with `sortable`; staying in
  // the mode would leave the bar without it.
  if (old.sortable && !widget().sortable) _sorting = false;
}

void ScaffoldState::dispose() {
  // Closed first, so that the callbacks bound to it are cut off before the members they use go
  // away.
  _guard.close();
  tk::HardwareKeyboard::instance().removeHandler(_keyHandler);
  _focus.removeListener(_focusListener);
  // The channels were made by the motion, so they are released before it.
  _channels.clear();
  _motion.reset();
}

bool ScaffoldState::isSearching() const {
  const AppBarSearchStateRef s = _appBarState->value();
  // An empty query still means an open search; a closed one has no query at all.
  return s && s->query.has_value();
}

// Returns one animation per frame member, made on first use and kept. Rebuilds of the bar
// therefore hand the same animation to their fades instead of adding another drive to the motion.
std::shared_ptr<tk::Animation<double>> ScaffoldState::channel(_SearchChannelSelect select) {
  for (const auto& [selected, animation] : _channels)
    if (selected == select) return animation;
  _channels.emplace_back(select, _motion->drive(select));
  return _channels.back().second;
}

tk::WidgetRef ScaffoldState::build(tk::BuildContext& context) {
  const Scaffold& w = widget();
  const _SheetForm form = _SheetForm::of(context, w.confirmAction.has_value(), w.searchState != nullptr);
  // _compactBar and _docked are set before the bar is made, because its builder and the event
  // handlers read them later.
  _compactBar = tavik::isCompactBar(context, tavik::ViewScope::isMobileOf(context));
  _docked = form.docked && w.searchState;
  auto page = tk::make<tavik::TavikScaffold>(tk::make<tavik::SortModeScope>(_sorting, w.body));
  page->bar = std::static_pointer_cast<const tavik::ScaffoldBar>(buildAppBar(context, form));
  // A fixed header takes precedence over the keywords.
  if (w.header) {
    page->headerBuilder = [header = w.header](tk::BuildContext&) { return header; };
  } else if (w.keywords) {
    // The header listens to the keywords itself, so a change to them needs no rebuild of the page;
    // an empty list gives no header.
    page->headerListenable = w.keywords;
    page->headerBuilder = [keywords = w.keywords](tk::BuildContext&) -> WidgetRef {
      if (keywords->value().empty()) return nullptr;
      return tk::make<_KeywordStrip>(keywords->value());
    };
  }
  if (_docked) {
    page->foot = tk::make<_DockedSearch>(&_controller, &_focus, [this, state = w.searchState](const QString& q) {
                                           // While handleClearInput() empties the text, the
                                           // field's report is dropped, since that method tells
                                           // the page itself.
                                           if (!_clearing) state->onSearch(q);
                                         },
                                         [this] { handleCancelDockedSearch(); }, w.autofocusSearch);
  }
  page->hideFoot = _sorting;
  if (form.sheetPop && form.sheetPop->showsFootActions && w.confirmAction) page->footActions = buildFootActions(context);
  page->backgroundColor = w.backgroundColor;
  page->resizeToAvoidBottomInset = w.avoidBottomInset;
  return page;
}

tk::WidgetRef ScaffoldState::buildAppBar(tk::BuildContext&, const _SheetForm& form) {
  // `form` is copied into the builder, which runs again on each _barChange, also when the page
  // itself is not rebuilt.
  auto bar = tk::make<tavik::ScaffoldBar>([this, form](tk::BuildContext& c) { return buildBarContent(c, form); });
  bar->inCompactSheet = form.sheetBar;
  bar->listenable = _barChange;
  bar->loading = _loading;
  bar->backgroundColor = widget().backgroundColor;
  return bar;
}

tk::WidgetRef ScaffoldState::buildBarContent(tk::BuildContext& context, const _SheetForm& form) {
  const bool searchInBar = _appBarState->value() && !_docked;
  // The actions stay in the tree while the search is moving, so they can fade and the lead can be
  // measured. They are left out once the search rests open.
  const bool showActions = !(searchInBar && _settled->value());
  // In a compact bar the open search takes the place of the leading button and title too; a wider
  // bar keeps them beside it.
  const bool hideLeadingAndTitle = !showActions && _compactBar;
  const bool compactTitle = form.sheetBar || (!form.sheetPop && tavik::ViewScope::isMobileOf(context) &&
                                              impliesAppBarDismissal(tavik::routeOf(context)));
  const double endInset = tavik::appBarActionInset(context, _compactBar);
  const bool searching = isSearching();

  auto bar = tk::make<tavik::AppBar>();
  WidgetRef leading = hideLeadingAndTitle ? nullptr : buildLeading(context, form);
  _hasLeading = leading != nullptr;
  if (leading && searchInBar && _compactBar) {
    // The key lets measureSearchOrigin() find the leading button, towards which the pill may
    // travel.
    leading = tk::make<tk::KeyedSubtree>(tk::make<_SearchSwell>(_motion.get(), barExtent(), 0, nullptr, false, leading), _leadingKey);
    leading = tk::make<tk::FadeTransition>(channel(&_SearchFrame::leadingUnderSearch), leading);
  }
  bar->leading = leading;
  if (!hideLeadingAndTitle) {
    WidgetRef title = buildTitle(context, compactTitle);
    if (leading && !form.sheetBar) title = tk::make<tk::Padding>(tk::EdgeInsets{0, 0, endInset, 0}, title);
    if (_compactBar && searchInBar) title = tk::make<tk::FadeTransition>(channel(&_SearchFrame::titleUnderSearch), title);
    bar->title = title;
  }
  if (showActions) {
    tk::AnimationRef<double> cover = tavik::sheetCoverOf(context);
    for (WidgetRef item : buildActions(context, form)) {
      // Gaps are layout only and go in as they are, without fades or presence.
      if (isActionGap(item)) {
        bar->actions.push_back(item);
        continue;
      }
      if (searchInBar) {
        // buildActions() marks the search button, or the pair holding it, with _leadKey. It fades
        // on a channel of its own, because the pill grows out of it while the other actions merely
        // give way.
        const bool isLead = item->key == _leadKey;
        item = tk::make<tk::FadeTransition>(channel(isLead ? &_SearchFrame::leadUnderSearch : &_SearchFrame::actionsUnderSearch),
                                            inertWhile(searching, item));
      }
      // Reversed because the animation measures the cover: at 0 the item is fully shown, at 1 it
      // is gone.
      if (cover) item = tk::make<tk::FadeTransition>(std::make_shared<tk::ReverseAnimation>(cover), item);
      bar->actions.push_back(tk::make<tavik::BarItemPresence>(tavik::_PresenceKind::item, item));
    }
  }
  bar->centerTitle = form.sheetBar;
  if (leading) bar->titleSpacing = 0.0;
  if (form.sheetBar) bar->toolbarHeight = 48.0;
  tk::TextStyle style = tavik::AppTextStyleExt::of(compactTitle ? tavik::AppTextStyle::headline : tavik::AppTextStyle::pageTitle, context);
  style.color = tavik::BuildContextExtension::colorScheme(context).onSurface;
  bar->titleTextStyle = style;

  std::vector<WidgetRef> layers{bar};
  if (searchInBar) layers.push_back(tk::Positioned::fill(buildBarSearch(context)));
  // _barKey marks the box whose coordinates measureInBar() uses. The search layer fills this same
  // stack, so measured rectangles can be used there without conversion.
  auto stack = tk::make<tk::Stack>(std::move(layers), tk::Alignment::topLeft(), _barKey);
  // Swelling buttons and the pill may reach beyond the bar's edge.
  stack->clipBehavior = tk::Clip::none;
  WidgetRef wrap = stack;
  // While searching or sorting, a back layer is put round the bar so that going back leaves that
  // mode before it leaves the page.
  if (searching || _sorting) wrap = tk::make<tavik::BackLayerScope>(wrap, [this] { handleExitAppBarLayer(); });
  return tk::make<tavik::TonalButtonTheme>(false, tavik::LiquidGlassScope::of(context), tavik::TonalButtonSize::bar, wrap);
}

// Gives the page's back button outside sheets, a cross at a sheet's root and a back arrow deeper
// inside. It gives none where the foot holds the cancel button, or where pageBackButton() returns
// nothing.
tk::WidgetRef ScaffoldState::buildLeading(tk::BuildContext& context, const _SheetForm& form) {
  const AppLocalizations words = AppLocalizations::of(context);
  WidgetRef button;
  if (!form.sheetPop) {
    button = pageBackButton(context);
  } else if (!form.sheetPop->showsFootActions) {
    tavik::IconButtonData data;
    if (form.sheetPop->atRoot) {
      data.glyph = crossGlyph();
      data.tooltip = words.close();
      data.onPressed = tavik::ActionRef([this] { closeSheet(); });
    } else {
      data.glyph = backGlyph();
      data.tooltip = words.back();
      data.onPressed = tavik::ActionRef([this] {
        // The state's own context is used, since the press comes long after the `context` passed
        // to this build.
        if (tk::NavigatorState* nav = tk::Navigator::maybeOf(this->context())) nav->maybePop();
      });
    }
    button = tk::make<tavik::AppBarActionButton>(data);
  }
  if (!button) return nullptr;
  const tk::Duration fade = tavik::BuildContextExtension::motionDuration(context, std::chrono::milliseconds(200));
  WidgetRef out = tk::make<tavik::BarItemPresence>(tavik::_PresenceKind::item, tk::make<tk::Center>(tk::make<tavik::ElasticPress>(button)));
  // In sort mode the button fades out and takes no input, but it keeps its place, so the title
  // does not jump.
  out = tk::make<tk::AnimatedOpacity>(_sorting ? 0.0 : 1.0, inertWhile(_sorting, out), fade);
  return out;
}

tk::WidgetRef ScaffoldState::buildTitle(tk::BuildContext& context, bool compactTitle) {
  const Scaffold& w = widget();
  WidgetRef title;
  // A title view wins over the text, and the text becomes a menu button as soon as there are menu
  // items.
  if (w.titleView) {
    title = w.titleView;
  } else if (w.titleMenuItems.empty()) {
    title = tk::make<tk::Text>(w.title.value_or(QString()));
  } else {
    const QString text = w.title.value_or(QString());
    const auto items = w.titleMenuItems;
    auto anchor = tk::make<tavik::PopupAnchor>(
        [text, compactTitle](std::function<void()> open) -> WidgetRef {
          auto label = tk::make<tk::Text>(text);
          label->maxLines = 1;
          label->overflow = tk::TextOverflow::ellipsis;
          auto row = tk::make<tk::Row>(std::vector<WidgetRef>{
              tk::make<tk::Flexible>(label), tk::make<tk::SizedBox>(compactTitle ? 2.0 : 4.0, std::nullopt),
              tk::make<tavik::GlyphIcon>(downChevronGlyph(), std::nullopt, compactTitle ? 16.0 : 20.0)});
          row->mainAxisSize = tk::MainAxisSize::min;
          return tk::make<tavik::IconButton>(std::move(open), row);
        },
        [items](tk::BuildContext&) -> WidgetRef { return tk::make<tavik::PopupMenu>(items); }, tavik::PopupPlacement::overAnchorStart);
    anchor->bareSource = true;
    title = anchor;
  }
  (void)context;
  return tk::make<tavik::BarItemPresence>(tavik::_PresenceKind::title, title);
}

std::vector<tk::WidgetRef> ScaffoldState::buildActions(tk::BuildContext& context, const _SheetForm& form) {
  const Scaffold& w = widget();
  const tavik::ActionRef toggle([this] { toggleSorting(); });
  // Sort mode leaves its own toggle as the single action, drawn in its active form.
  if (_sorting) {
    std::vector<WidgetRef> only;
    if (w.sortable) only.push_back(_barButton(sortModeAction(context, toggle, true)));
    return genActions(std::move(only));
  }
  const bool hasSearchButton = w.searchState && !_docked;
  std::optional<tavik::IconButtonData> search;
  if (hasSearchButton) {
    tavik::IconButtonData data;
    data.glyph = searchGlyph();
    data.onPressed = tavik::ActionRef([this] { handleToSearch(); });
    data.tooltip = AppLocalizations::of(context).search();
    search = data;
  }
  std::vector<tavik::IconButtonData> foldable;
  if (w.sortable) foldable.push_back(sortModeAction(context, toggle, false));
  foldable.insert(foldable.end(), w.actions.begin(), w.actions.end());
  std::optional<tavik::IconButtonData> confirm = w.confirmAction;
  // The foot already shows the confirm button, so the bar must not repeat it.
  if (form.sheetPop && form.sheetPop->showsFootActions) confirm.reset();
  const _SelectionButtons selection{w.selectionActions};
  // Buttons that cannot fold, the selection's and the custom views, are passed as a count of slots
  // so that the folding can allow for them. What does not fit comes back in `overflow` for the
  // menu button.
  const _FoldedActions folded = _foldBarActions(hasSearchButton, foldable,
                                                selection.slots() + int(w.actionViews.size() + w.leadingActionViews.size()),
                                                w.primaryAction, confirm, w.menuItems);
  // Search goes in first, so index 0 is the search button whenever `search` is set; the loops
  // below rely on it.
  std::vector<tavik::IconButtonData> ordered;
  if (search) ordered.push_back(*search);
  ordered.insert(ordered.end(), folded.bar.begin(), folded.bar.end());

  std::vector<WidgetRef> result;
  size_t next = 0;
  // The first two buttons share one group and the rest stand alone: search and three bar actions
  // give a pair and two single buttons. With fewer than two, _searchAlone is set, which later
  // decides what is measured and how the search returns.
  if (ordered.size() >= 2) {
    std::vector<WidgetRef> pair;
    for (size_t i = 0; i < 2; ++i) {
      WidgetRef button = tk::make<tavik::AppBarActionButton>(ordered[i]);
      if (search && i == 0) {
        // The search lead: it narrows away as the pill leaves it.
        auto motion = _motion.get();
        auto clock = _motion->clockRef();
        button = tk::make<tk::KeyedSubtree>(
            tk::make<tk::AnimatedBuilder>(clock, [motion](tk::BuildContext&, const WidgetRef& child) -> WidgetRef {
              const _SearchFrame& f = motion->frame();
              // At path 0.25 the button keeps 0.75 of its width. The clamp matters because an
              // overshooting path would ask for a negative width or one above full size.
              const double widthFactor = std::clamp(1 - f.path, 0.0, 1.0);
              WidgetRef content = blurredIn(child, f.glyphShown);
              // At rest the button is not clipped, so nothing that reaches past its box is cut
              // off.
              if (f.path <= 0) return content;
              return tk::ClipRect(tk::make<tk::Align>(tk::Alignment::center(), content, widthFactor));
            }, button),
            _searchButtonKey);
      }
      pair.push_back(button);
    }
    result.push_back(tk::make<tavik::TonalButtonGroup>(tavik::TonalButtonSize::bar, std::move(pair)));
    next = 2;
    _searchAlone = false;
  } else {
    _searchAlone = true;
  }
  for (size_t i = next; i < ordered.size(); ++i) {
    // A search button on its own blurs just its glyph; its body stays, and _SearchSwell below
    // scales and shifts it as a whole.
    if (search && i == 0) {
      auto motion = _motion.get();
      auto clock = _motion->clockRef();
      auto glyph = tk::make<tk::AnimatedBuilder>(clock, [motion](tk::BuildContext&, const WidgetRef& child) -> WidgetRef {
        return blurredIn(child, motion->frame().glyphShown);
      }, tk::make<tavik::GlyphIcon>(searchGlyph()));
      result.push_back(_barButton(ordered[i], glyph));
    } else {
      result.push_back(_barButton(ordered[i]));
    }
  }
  for (WidgetRef& s : selection.build()) result.push_back(s);
  for (const WidgetRef& view : w.actionViews) result.push_back(tk::make<tavik::ElasticPress>(view));
  if (!folded.overflow.empty()) result.push_back(tk::make<tavik::ElasticPress>(tk::make<_OverflowMenuButton>(folded.overflow)));
  // This must run before the leading views are inserted: here the first entry is still the search
  // button or its pair, and afterwards the key and swell would land on a custom view.
  if (search && !result.empty()) {
    const bool pair = !_searchAlone;
    result[0] = tk::make<tk::KeyedSubtree>(
        tk::make<_SearchSwell>(_motion.get(), (pair ? 2 : 1) * barExtent(), pair ? barExtent() : 0, pair ? nullptr : _origin, true,
                               result[0]),
        _leadKey);
  }
  std::vector<WidgetRef> leading;
  for (const WidgetRef& view : w.leadingActionViews) leading.push_back(tk::make<tavik::ElasticPress>(view));
  result.insert(result.begin(), leading.begin(), leading.end());
  return genActions(std::move(result));
}

tk::WidgetRef ScaffoldState::buildBarSearch(tk::BuildContext& context) {
  const Scaffold& w = widget();
  const double e = barExtent();
  const bool compact = _compactBar;
  const _SelectionButtons selection{w.selectionActions};
  // A compact bar shows a cancel button, which takes the slot that the search button has in
  // buildActions().
  const _FoldedActions folded = _foldBarActions(compact, w.searchActions, selection.slots(), std::nullopt, std::nullopt, {});
  std::vector<WidgetRef> rowItems = selection.build();
  for (const auto& a : folded.bar) rowItems.push_back(_barButton(a));
  if (!folded.overflow.empty()) rowItems.push_back(tk::make<_OverflowMenuButton>(folded.overflow));
  // The width is computed, not measured, because the pill's geometry is needed before the row is
  // laid out. The overflow button counts as one more button.
  const double rowWidth = barSearchRowWidth(selection.buttons() + int(folded.bar.size()) + (folded.overflow.empty() ? 0 : 1),
                                            int(rowItems.size()), e);
  const AppLocalizations words = AppLocalizations::of(context);
  const tk::EdgeInsets view = tk::MediaQuery::paddingOf(context);
  const double endInset = tavik::appBarActionInset(context, compact);
  const bool searching = isSearching();
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  const QColor fill = tavik::SurfaceLevelExt::colorOf(tavik::SurfaceContext::raisedSurfaceLevel(context), scheme);

  auto field = tk::make<tavik::SearchField>(&_controller, searchGlyph());
  field->focusNode = &_focus;
  field->autofocus = true;
  field->height = e;
  field->onChanged = [this](const QString& text) {
    if (_clearing) return;
    // The search state is looked up at each change, so a state that replaced the one from this
    // build gets the text.
    if (const AppBarSearchStateRef s = _appBarState->value()) s->onSearch(text);
  };
  std::vector<WidgetRef> row;
  for (size_t i = 0; i < rowItems.size(); ++i) {
    if (i > 0) row.push_back(tk::make<tk::SizedBox>(8.0, std::nullopt));
    row.push_back(rowItems[i]);
  }
  WidgetRef rowView;
  if (!row.empty()) {
    auto r = tk::make<tk::Row>(std::move(row));
    r->mainAxisSize = tk::MainAxisSize::min;
    rowView = r;
  }
  WidgetRef cancel;
  // A wide bar has no cancel button. There the search closes when the field loses focus while
  // empty, or by the back layer.
  if (compact) {
    tavik::IconButtonData data;
    data.glyph = crossGlyph();
    data.tooltip = words.cancel();
    data.onPressed = tavik::ActionRef([this] { handleExitAppBarLayer(); });
    cancel = tk::make<tavik::ElasticPress>(tk::make<tavik::AppBarActionButton>(data));
  }
  auto motion = _motion.get();
  auto origin = _origin;
  auto pillKey = _pillKey;
  WidgetRef fieldView = field;
  auto clock = _motion->clockRef();
  auto layer = tk::make<tk::LayoutBuilder>([=](tk::BuildContext&, const tk::BoxConstraints& c) -> WidgetRef {
    // The resting geometry depends on the bar's size alone and is worked out once per layout. The
    // inner builder then runs on each tick of the motion with the same geometry.
    const _BarSearch geometry = _BarSearch::of(c.maxWidth, c.maxHeight, view.left + endInset, view.right + endInset, e, rowWidth, compact);
    return tk::make<tk::AnimatedBuilder>(clock, [=](tk::BuildContext&, const WidgetRef&) -> WidgetRef {
      const _SearchFrame& f = motion->frame();
      // A closing search is no longer `searching` but still animating, so the layer goes away only
      // after both have ended.
      if (!searching && !motion->isAnimating()) return tk::SizedBox::shrink();
      const std::optional<_SearchOrigin> o = origin->value();
      // The pill starts at the measured button, or at the computed resting place when nothing
      // could be measured.
      QRectF start = o ? o->at(f.path) : geometry.resting;
      // `homing` pulls the start over to the leading button: at 0 the pill returns to the search
      // button, at 1 to the leading one. It needs a cancel button and a measured leading button.
      if (cancel && o && o->leading) start = lerpRect(start, *o->leading, f.homing);
      // Growth is applied before the lift, so the swell works about the centre of the rectangle
      // actually shown.
      const QRectF pill = lifted(lerpRect(start, geometry.field, f.growth), f.swell + f.pillSwell);
      std::vector<WidgetRef> layers;
      // The field keeps its full width and is aligned to the pill's start while the pill stretches.
      WidgetRef inner = atFullSize(QSizeF(geometry.field.width(), e), blurredIn(fieldView, f.fieldShown), tk::Clip::hardEdge);
      // The surface draws the pill as one of its panes; the field is clipped to it.
      WidgetRef pillView = tk::make<tavik::GooPane>(tk::ClipRRect(tk::BorderRadius::circular(1000), inner));
      layers.push_back(placed(pill, tk::make<tk::KeyedSubtree>(pillView, pillKey)));
      // Growth may swing below 0 on the way back, and the sizes of the edge items are multiplied
      // by it.
      const double g = std::max(f.growth, 0.0);
      auto edgeItem = [&](const QRectF& target, bool leads, const WidgetRef& item, bool homes) {
        // How far the item's near edge lies inside the pill's end. With e = 40 it is 20 at g = 0,
        // 4 at g = 0.5 and -12 at g = 1, so the item slides out from within the pill and rests 12
        // away from it.
        const double off = e / 2 + (-12 - e / 2) * g;
        const QSizeF size(target.width() * g, target.height() * g);
        const double top = pill.center().y() - size.height() / 2;
        QRectF rect = leads ? QRectF(pill.left() + off - size.width(), top, size.width(), size.height())
                            : QRectF(pill.right() - off, top, size.width(), size.height());
        // Only the cancel button homes. It is drawn towards a path between the origin's end
        // rectangle and its place in the open bar, in step with the pill.
        if (homes && o && o->leading) rect = lerpRect(rect, lerpRect(o->end, target, g), f.homing);
        rect = lifted(rect, f.swell);
        const QPointF cc = rect.center();
        rect = QRectF(cc.x() - rect.width() * f.edgeScale / 2, cc.y() - rect.height() * f.edgeScale / 2, rect.width() * f.edgeScale,
                      rect.height() * f.edgeScale);
        // An item of no width has nothing to show, and a target of no width would make the scale
        // below divide by zero.
        if (rect.width() <= 0 || target.width() <= 0) return;
        // The item is laid out at its full target size and painted smaller: a target 40 wide in a
        // rectangle 10 wide gets scale 0.25. Its buttons thus never have to fit a tiny layout.
        const double s = rect.width() / target.width();
        auto scaled = tk::make<tk::Transform>(QTransform::fromScale(s, s), blurredIn(item, f.edges), tk::Alignment::topLeft());
        layers.push_back(placed(rect, atFullSize(target.size(), scaled, tk::Clip::none)));
      };
      if (rowView) edgeItem(geometry.row, true, rowView, false);
      if (cancel) edgeItem(geometry.cancel, false, cancel, true);
      auto stack = tk::make<tk::Stack>(std::move(layers));
      stack->clipBehavior = tk::Clip::none;
      return stack;
    });
  });
  const bool glass = tavik::LiquidGlassScope::of(context);
  WidgetRef surface =
      tk::make<tavik::GooSurface>(glass ? std::optional(tavik::LiquidGlassStyle::regular(scheme)) : std::nullopt, fill, layer);
  WidgetRef out = tk::make<tk::FadeTransition>(channel(&_SearchFrame::searchOverBar), surface);
  // As soon as closing begins, the fading layer lets go of presses and focus, so the actions
  // beneath it can be used before the motion ends.
  return tk::make<tk::IgnorePointer>(!searching, tk::make<tk::ExcludeFocus>(out, !searching));
}

tk::WidgetRef ScaffoldState::buildFootActions(tk::BuildContext& context) {
  const AppLocalizations words = AppLocalizations::of(context);
  // Requires a confirm action; build() checks for one before it calls this.
  const tavik::IconButtonData confirm = *widget().confirmAction;
  auto cancel = tk::make<tavik::TextButton>([this] { closeSheet(); }, tk::make<tk::Text>(words.cancel()));
  WidgetRef label = confirm.isLoading
                        ? WidgetRef(tk::make<tavik::ActivityIndicator>(tavik::TonalButtonSizeExt::glyphSizeOf(tavik::TonalButtonSize::bar)))
                        : WidgetRef(tk::make<tk::Text>(confirm.tooltip.value_or(QString())));
  // Stays empty while the action is loading or has no handler, so the button cannot start the
  // action a second time.
  std::function<void()> press;
  if (!confirm.isLoading && confirm.onPressed) press = [run = confirm.onPressed] { run(); };
  auto ok = tk::make<tavik::TextButton>(press, label);
  return tk::make<tk::Padding>(tk::EdgeInsets{16, 8, 16, 16}, tk::make<tavik::AlertActions>(std::vector<WidgetRef>{cancel, ok}));
}

// Changes the query and with it whether the search is open, but does not report it to the page:
// onSearch is called by the fields and by handleClearInput().
void ScaffoldState::updateSearchState(std::optional<QString> query) {
  const AppBarSearchStateRef current = _appBarState->value();
  if (!current) return;
  _appBarState->setValue(current->withQuery(std::move(query)));
}

void ScaffoldState::handleToSearch() {
  // Measured before the query changes, while the buttons still stand at rest. If that fails, the
  // last known origin is kept.
  if (auto measured = measureSearchOrigin()) _origin->setValue(measured);
  updateSearchState(QString());
  moveSearch(true);
  // The field enters the bar when it rebuilds for the new query, so focus waits for the end of the
  // frame. The search may have closed by then, hence the second check.
  tk::Scheduler::instance().addPostFrameCallback(_guard.bind([this](tk::Duration) {
    if (isSearching()) _focus.requestFocus();
  }));
}

void ScaffoldState::handleClearInput() {
  // The fields report every change of the controller's text; the page hears the empty text
  // once, from here.
  _clearing = true;
  _controller.setText(QString());
  _clearing = false;
  if (const AppBarSearchStateRef s = _appBarState->value()) s->onSearch(QString());
}

void ScaffoldState::handleExitSearching() {
  // Unfocusing below reports a focus loss, which must not close the search a second time.
  if (!isSearching() || _exiting) return;
  _exiting = true;
  // The pill is measured while still open, because the way back starts from where it stands now.
  const std::optional<QRectF> pill = measureInBar(_pillKey);
  if (pill && _origin->value()) _origin->setValue(_origin->value()->withField(*pill));
  handleClearInput();
  _focus.unfocus();
  updateSearchState(std::nullopt);
  _exiting = false;
  moveSearch(false);
  // With the search settled open, the search button was not in the tree and could not be measured.
  // After this frame the bar holds its actions again, so the origin is taken anew, for instance
  // after a resize, and the measured pill is carried over into it.
  tk::Scheduler::instance().addPostFrameCallback(_guard.bind([this, pill](tk::Duration) {
    if (std::optional<_SearchOrigin> again = measureSearchOrigin()) {
      if (pill) again = again->withField(*pill);
      _origin->setValue(again);
    }
  }));
}

void ScaffoldState::handleExitAppBarLayer() {
  // Does nothing when no search is open, so this serves sort mode alone as well.
  handleExitSearching();
  if (_sorting) toggleSorting();
}

// A docked field stays at the foot, so only its text and focus are given up; neither the query
// held in the state nor the motion is touched.
void ScaffoldState::handleCancelDockedSearch() {
  handleClearInput();
  _focus.unfocus();
}

void ScaffoldState::handleSearchFocusChange() {
  // Only a real loss of focus counts, not a notification that leaves it where it was.
  const bool focused = _focus.hasFocus();
  if (focused == _searchFocused) return;
  _searchFocused = focused;
  // A wide bar closes its search when an empty field loses focus; one with text stays open, so its
  // results remain. A compact bar waits for its cancel button.
  if (!focused && !_compactBar && _controller.text().isEmpty()) handleExitSearching();
}

bool ScaffoldState::handleSearchShortcut(const tk::KeyEvent& event) {
  if (event.type == tk::KeyEvent::Type::up) return false;
  if (!widget().searchState || _sorting) return false;
  // Masks out other flags such as the keypad's, then compares for equality: Ctrl+F matches, while
  // Ctrl+Shift+F does not and is left to other handlers.
  const Qt::KeyboardModifiers held =
      event.modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
  if (event.key != Qt::Key_F || held != Qt::ControlModifier) return false;
  // The handler is registered with the shared keyboard, so covered pages hear the key as well;
  // only the one in front may answer.
  if (!isFrontmost()) return false;
  if (isSearching() || _docked) {
    _focus.requestFocus();
    // Selects the whole text, so that typing replaces the previous query.
    _controller.setSelection(tk::TextSelection{0, int(_controller.text().size())});
  } else {
    handleToSearch();
  }
  return true;
}

// Climbs from the page's route to its navigator and on to the route round that one, until no route
// is left. Each must be the current one: a page on top inside a nested navigator still fails when
// another route covers the sheet that holds it.
bool ScaffoldState::isFrontmost() {
  if (!mounted()) return false;
  if (!tavik::PageActivityScope::isActiveOf(context())) return false;
  tk::BuildContext* at = &context();
  while (true) {
    tk::ModalRoute* route = tk::ModalRoute::of(*at);
    if (!route) return true;
    tk::NavigatorState* navigator = route->navigator();
    if (!navigator || !route->isCurrent()) return false;
    at = &navigator->context();
  }
}

// Two rebuilds are needed: setState() for the body's sort scope and the hidden foot, and
// _barChange for the content that the bar builds on its own.
void ScaffoldState::toggleSorting() {
  _sorting = !_sorting;
  setState();
  _barChange->notifyListeners();
}

void ScaffoldState::closeSheet() {
  const tavik::SheetProvider* sheet = tavik::SheetProvider::of(context());
  // The sheet's own close function ends the whole sheet, whichever inner page is showing; without
  // one, the nearest pop is used.
  if (sheet && sheet->closeSheet) {
    sheet->closeSheet();
    return;
  }
  tavik::BuildContextExtension::safeNestedPop(context());
}

void ScaffoldState::moveSearch(bool toSearch) {
  // Cleared before either direction, which brings the actions back into the bar for the time of
  // the motion.
  _settled->setValue(false);
  if (tk::MediaQuery::disableAnimationsOf(context())) {
    _motion->jumpTo(toSearch);
    _settled->setValue(isSearching());
    // On closing, _settled goes from false to false and need not notify, so the bar is told
    // directly.
    _barChange->notifyListeners();
    return;
  }
  const std::optional<_SearchOrigin> o = _origin->value();
  // A search button in a group, or an origin that is unknown, returns into the group. A button
  // standing alone morphs in a wide bar; in a compact one it pinches when there is a leading
  // button and forms a droplet otherwise.
  _SearchReturn style = _SearchReturn::group;
  if (o && o->alone) {
    if (!_compactBar) {
      style = _SearchReturn::morph;
    } else {
      style = _hasLeading ? _SearchReturn::pinch : _SearchReturn::droplet;
    }
  }
  _motion->moveTo(toSearch, style);
}

// Gives the keyed widget's rectangle in the bar's coordinates, or none while either is out of the
// tree, has no render box or has not been laid out. Callers treat none as a normal case.
std::optional<QRectF> ScaffoldState::measureInBar(const tk::GlobalKeyRef& key) {
  tk::BuildContext* keyed = key->currentContext();
  tk::BuildContext* barContext = _barKey->currentContext();
  if (!keyed || !barContext) return std::nullopt;
  auto* box = dynamic_cast<tk::RenderBox*>(keyed->findRenderObject());
  auto* barBox = dynamic_cast<tk::RenderBox*>(barContext->findRenderObject());
  if (!box || !barBox || !box->hasSize() || !barBox->hasSize()) return std::nullopt;
  // Goes through global coordinates, so it works at whatever depth the widget sits in the bar.
  const QPointF topLeft = barBox->globalToLocal(box->localToGlobal(QPointF(0, 0)));
  return QRectF(topLeft, box->size());
}

std::optional<_SearchOrigin> ScaffoldState::measureSearchOrigin() {
  const std::optional<QRectF> lead = measureInBar(_leadKey);
  if (!lead) return std::nullopt;
  // The search button has a key of its own only within a pair. Standing alone, it is the lead
  // itself, and its rectangle is already in `lead`.
  const std::optional<QRectF> pair = _searchAlone ? std::nullopt : measureInBar(_searchButtonKey);
  return _SearchOrigin::of(*lead, pair, measureInBar(_leadingKey), barExtent());
}

}  // namespace ov
