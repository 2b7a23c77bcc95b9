/*
 * Keeps a working copy of the shown cards in a model and draws it as a reorderable list with an
 * add section as footer. Each user edit goes through change(), which updates the model, rebuilds
 * and then writes the result to the app settings. Lists from the parent come back in through
 * didUpdateWidget. A dragged card moves by its global key from its list place to the lifted copy,
 * so the two must never hold it at once.
 */
#include "app/features/dashboard/ui/dashboard_editor.h"

#include <chrono>
#include <cmath>
#include <map>

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/state_scope.h"
#include "app/features/dashboard/dashboard_editor_logic.h"
#include "app/features/dashboard/ui/dashboard_density_scope.h"
#include "app/features/dashboard/ui/dashboard_editor_card.h"
#include "app/features/dashboard/ui/dashboard_editor_presence.h"
#include "app/features/dashboard/ui/dashboard_editor_rows.h"
#include "app/providers/config.h"
#include "app/tavik_ui/routes/pop_scope.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/rendering/box.h"
#include "toolkit/scrolling/reorderable_list.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/media_query.h"

namespace ov {

namespace {

constexpr double kCacheViewports = 11;  // content kept built beyond the visible area, in viewport heights

class DashboardEditorState final : public tk::State<DashboardEditor> {
 public:
  void initState() override {
    _model.cards = widget().cards;
    _sway = std::make_shared<tk::AnimationController>(*this, std::chrono::milliseconds(kDashboardSwayPeriodMs));
  }

  // Runs after initState, which has to create the controller first, and again when the reduced
  // motion setting changes. The isAnimating check keeps other dependency changes from restarting a
  // running sway.
  void didChangeDependencies() override {
    _still = tk::MediaQuery::disableAnimationsOf(context());
    if (_still) _sway->stop();
    else if (!_sway->isAnimating()) _sway->repeat();  // on from where it stood
  }

  // The model takes in the new list itself instead of being replaced, as it also holds the marks
  // of cards being added or removed.
  void didUpdateWidget(const tk::Widget&) override { _model.follow(widget().cards); }

  void dispose() override { _sway.reset(); }

  tk::WidgetRef build(tk::BuildContext& context) override {
    const tk::EdgeInsets padding = widget().padding;
    const int count = int(_model.cards.size());
    // Null once every card is shown, which leaves the list without a footer.
    auto footer = addSection(context);
    const double textScale = DashboardDensityScope::scaleOf(context);
    auto body = tk::make<tk::LayoutBuilder>([this, padding, count, footer, textScale](tk::BuildContext&, const tk::BoxConstraints& c) -> tk::WidgetRef {
      auto list = tk::make<tk::ReorderableList>([this](tk::BuildContext& ctx, int i) { return item(ctx, i); }, count,
                                                [this](int from, int to) { reorder(from, to); });
      list->controller = widget().controller;
      list->padding = padding;
      list->footer = footer;
      list->autoScrollVelocityFactor = 50;
      // For a viewport 800 high this keeps 8800 built beyond it. An unbounded height would make
      // the extent infinite, so the list's default stays.
      if (std::isfinite(c.maxHeight)) list->cacheExtent = kCacheViewports * c.maxHeight;
      // The list's own item view is ignored: it carries the remove button and sway, while the
      // lifted copy needs the bare card.
      list->proxyDecorator = [this, textScale](tk::WidgetRef, int index, tk::AnimationRef<double> lift) -> tk::WidgetRef {
        return tk::make<DashboardLiftedCard>(lift, keyedCard(_model.cards.value(index)), widget().spacing, textScale);
      };
      return list;
    });
    return tk::make<tavik::BackLayerScope>(body, widget().onDone);
  }

 private:
  tk::WidgetRef item(tk::BuildContext& context, int index) {
    const DashboardWidget w = _model.cards.value(index);
    const tk::GlobalKeyRef cardKey = widget().cardKeyOf(w);
    tk::SliverReorderableListState* list = tk::SliverReorderableList::maybeOf(context);
    const bool lifted = list && list->dragIndex() == index;
    tk::WidgetRef content;
    // The height is measured once per lifted card and reused by later rebuilds of the same drag; a
    // different card is measured anew.
    if (lifted) {
      // The lifted copy holds the card (its key) while it is dragged; its place keeps its height.
      if (!_liftedHeight || _liftedHeight->first != w) _liftedHeight = std::pair(w, cardHeight(cardKey));
      content = tk::make<tk::SizedBox>(std::nullopt, _liftedHeight->second);
    } else {
      // Back in its place, the card drops its stored height, so the next drag measures it again in
      // case it has grown or shrunk.
      if (_liftedHeight && _liftedHeight->first == w) _liftedHeight.reset();
      std::function<void()> remove;
      // The current outbound card keeps an empty callback, which leaves it without a remove
      // button.
      if (w != DashboardWidget::currentOutbound) remove = [this, w] { change([&] { _model.remove(w); }); };
      content = tk::make<DashboardEditableCard>(w, keyedCard(w), index, _still ? nullptr : _sway, std::move(remove));
    }
    // A card marked as removed is still in the list at this point, so its exit can be shown before
    // settle clears the mark. The key comes from the card and not from the index, so this state
    // follows the card through a reorder.
    auto presence = tk::make<DashboardCardPresence>(
        _model.added.contains(w), _model.removed.contains(w),
        tk::make<tk::Padding>(tk::EdgeInsets::only(0, 0, 0, widget().spacing), content),
        [this, w] {
          // The callback may arrive after the editor has left the tree, when setState is not
          // allowed.
          if (mounted()) setState([&] { _model.settle(w); });
        },
        tk::valueKey(int(w)));
    presence->revealTop = widget().padding.top;
    presence->revealBottom = widget().padding.bottom;
    return presence;
  }

  // Made once per value: an item rebuilt while others move (a drag, a reorder) leaves its card be.
  const tk::WidgetRef& keyedCard(DashboardWidget w) {
    // The first lookup inserts an empty entry, filled on the next line. A std::map never moves its
    // entries, so the returned reference stays valid while others are added.
    tk::WidgetRef& card = _cards[w];
    if (!card) card = dashboardKeyedCard(w, widget().cardKeyOf(w));
    return card;
  }

  // Gives 0 for a card that is not in the tree or not laid out yet.
  static double cardHeight(const tk::GlobalKeyRef& key) {
    tk::BuildContext* c = key->currentContext();
    auto* box = c ? dynamic_cast<tk::RenderBox*>(c->findRenderObject()) : nullptr;
    return box && box->hasSize() ? box->size().height() : 0;
  }

  tk::WidgetRef addSection(tk::BuildContext& context) {
    const QList<DashboardWidget> addable = _model.addable(widget().platform);
    if (addable.isEmpty()) return nullptr;
    std::vector<tk::WidgetRef> rows{tk::make<tk::SizedBox>(std::nullopt, 14.0),
                                    dashboardSectionLabel(context, AppLocalizations::of(context).dashboardAddableSection())};
    for (DashboardWidget w : addable) {
      rows.push_back(tk::make<DashboardAddRow>(w, [this, w] { change([&] { _model.add(w); }); }));
      rows.push_back(tk::make<tk::SizedBox>(std::nullopt, 8.0));
    }
    auto column = tk::make<tk::Column>(std::move(rows));
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = tk::MainAxisSize::min;
    return column;
  }

  void reorder(int from, int to) {
    change([&] { _model.reorder(from, to); });
  }

  template <class F>
  void change(F edit) {
    // setState runs the edit before it returns, so save() already reads the changed model. The
    // reverse order would store the previous list.
    setState(edit);
    save();
  }

  // Every change is written at once; the settings keep the other platforms' cards in place.
  void save() {
    // Copied out so that the update does not reach back into this state. The merge starts from the
    // settings passed to the update, not from the editor's list, which holds one platform's cards
    // only.
    const QList<DashboardWidget> shown = _model.shown();
    const SupportPlatform platform = widget().platform;
    StateScope::containerOf(context()).notifier(appSettingProvider).update([shown, platform](AppSettingProps s) {
      s.dashboardWidgets = keepingOtherPlatforms(s.dashboardWidgets, shown, platform);
      return s;
    });
  }

  DashboardEditorCards _model;
  std::shared_ptr<tk::AnimationController> _sway;
  bool _still = false;  // the platform asks for reduced motion
  std::optional<std::pair<DashboardWidget, double>> _liftedHeight;
  std::map<DashboardWidget, tk::WidgetRef> _cards;
};

}  // namespace

std::unique_ptr<tk::StateBase> DashboardEditor::createState() const { return std::make_unique<DashboardEditorState>(); }

}  // namespace ov
