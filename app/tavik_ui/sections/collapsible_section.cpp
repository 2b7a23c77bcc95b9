/*
 * Shows groups of rows under headers that fold and unfold on a spring. The state flattens the
 * groups into _entries at each build, and the list asks for one entry at a time by index. A press
 * on a header changes _open and starts a controller in move; while that controller exists the
 * group is one clipped block, and settle removes it so that the next build lists the rows one by
 * one, or none. Global keys in _keys carry the rows' state across that switch. A group's key must
 * therefore be unique and stay the same between updates.
 */
#include "app/tavik_ui/sections/collapsible_section.h"

#include "app/tavik_ui/builders/memo_builder.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/lists/item_positions.h"
#include "app/tavik_ui/lists/tavik_list.h"
#include "app/tavik_ui/press/press_region.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/surface/focus_ring.h"
#include "app/tavik_ui/surface/surface.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/directionality.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/animation/simulation.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/rich_text.h"
#include "toolkit/widgets/semantics.h"

#include <numbers>

namespace tavik {

// ---- the fold spring

namespace UnfoldMotion {

tk::SpringDescription spring() { return {1, 631.65, 50.27}; }

void run(tk::AnimationController& controller, bool animate, bool open) {
  const double target = open ? 1 : 0;
  if (!controller.isAnimating() && controller.value() == target) return;
  // With animation, a run turned round midway keeps its place and speed. Without it the spring
  // starts at rest at the target, so the change still goes through the controller instead of
  // skipping it.
  const double start = animate ? controller.value() : target;
  const double velocity = animate ? controller.velocity() : 0;
  auto sim = std::make_shared<tk::SpringSimulation>(spring(), start, target, velocity, tk::Tolerance{0.001, 0.001, 0.03}, true);
  // The two calls differ in the direction they report, and settle depends on the end status:
  // dismissed after closing makes it drop the group's keys.
  if (open) controller.animateWith(sim);
  else controller.animateBackWith(sim);
}

// Closed gives a quarter turn back, which points the downward chevron to the right; at 0.5 the
// result is -0.125, or 45 degrees back.
double chevronTurns(double open) { return -0.25 + 0.25 * open; }

}  // namespace UnfoldMotion

// ---- header

const ov::Glyph& CollapsibleHeader::chevron() {
  static const ov::Glyph g = [] {
    ov::Glyph g;
    g.shapes.append(ov::GlyphPolyline{ov::GlyphRole::line, false, {{5.5, 8.75, 0}, {12, 15.25, 0}, {18.5, 8.75, 0}}, false});
    return g;
  }();
  return g;
}

std::unique_ptr<tk::StateBase> CollapsibleHeader::createState() const { return std::make_unique<CollapsibleHeaderState>(); }

tk::WidgetRef CollapsibleHeaderState::build(tk::BuildContext& context) {
  const CollapsibleHeader& w = widget();
  const ColorScheme& scheme = Theme::of(context)->colorScheme;
  const bool toggleable = bool(w.onToggle);
  const bool ring = toggleable && _highlight;

  tk::TextStyle style = AppTextStyleExt::of(AppTextStyle::headline, context);
  style.color = scheme.onSurface;
  tk::TextStyle countStyle;
  countStyle.color = scheme.onSurfaceVariant;
  countStyle.fontWeight = 400;
  tk::TextSpan span(QString(), std::nullopt, {tk::TextSpan(w.title + QLatin1Char(' ')), tk::TextSpan(QString::number(w.count), countStyle)});
  auto text = tk::make<tk::RichText>(span);
  text->baseStyle = style;
  text->textScale = tk::MediaQuery::textScalerOf(context).factor;
  text->maxLines = 1;
  text->overflow = tk::TextOverflow::ellipsis;

  std::vector<tk::WidgetRef> parts{tk::make<tk::Flexible>(text)};
  if (toggleable) {
    auto glyph = tk::make<GlyphIcon>(CollapsibleHeader::chevron(), std::nullopt, 20.0, scheme.onSurfaceVariant);
    parts.push_back(tk::make<tk::AnimatedBuilder>(w.animation, [animation = w.animation](tk::BuildContext&, const tk::WidgetRef& child) -> tk::WidgetRef {
      return tk::Transform::rotate(UnfoldMotion::chevronTurns(animation->value()) * 2 * std::numbers::pi, child);
    }, glyph));
  }
  auto row = tk::make<tk::Row>(std::move(parts));
  row->spacing = 8;
  row->crossAxisAlignment = tk::CrossAxisAlignment::center;
  row->textDirection = tk::Directionality::of(context);

  const auto shape = std::make_shared<tk::RoundedSuperellipseBorder>(tk::BorderRadius::circular(16),
                                                                     ring ? focusRingSide(scheme) : tk::RoundedSuperellipseBorder::none());
  tk::WidgetRef content = tk::make<tk::Padding>(tk::EdgeInsets::all(8), row);
  // A toggleable header tells whether its group shows (opening and closing count as shown);
  // merged into the press region's button node.
  if (toggleable)
    content = tk::make<tk::AnimatedBuilder>(w.animation, [animation = w.animation](tk::BuildContext&, const tk::WidgetRef& child) -> tk::WidgetRef {
      tk::SemanticsProperties states;
      // At 0.01 a closing group still counts as expanded; only 0 or less reads as collapsed.
      states.expanded = animation->value() > 0;
      return tk::make<tk::Semantics>(states, child);
    }, content);
  // The CustomPaint stays in the tree without a ring too, so gaining or losing focus changes its
  // painter and not the tree's shape.
  auto outlined = tk::make<tk::CustomPaint>(nullptr, content);
  if (ring) outlined->foregroundPainter = std::make_shared<ShapeSidePainter>(shape, tk::Directionality::of(context));
  auto region = tk::make<PressRegion>(outlined);
  region->onPressed = w.onToggle;
  region->canFocus = toggleable;
  region->shape = shape;
  if (!toggleable) region->cursor = tk::MouseCursor::defer;
  region->onFocusChange = [this](bool focused) {
    // Focus gained by a click or tap shows no ring; only focus moved by a key does, judged at the
    // moment focus changes.
    const bool shown = focused && tk::FocusManager::instance().focusMovedByKey().value();
    if (shown != _highlight && mounted()) setState([&] { _highlight = shown; });
  };
  return tk::make<tk::Padding>(tk::EdgeInsets{8, 12, 8, 0}, region);
}

// ---- groups

std::unique_ptr<tk::StateBase> SliverCollapsibleGroups::createState() const { return std::make_unique<SliverCollapsibleGroupsState>(); }

tk::AnimationController* SliverCollapsibleGroupsState::motionOf(const QString& key) const {
  const auto it = _controllers.find(key);
  return it == _controllers.end() ? nullptr : it->second.get();
}

int SliverCollapsibleGroupsState::unfoldingCount(const CollapsibleGroup& g, tk::BuildContext& context) const {
  const double height = tk::MediaQuery::sizeOf(context).height();
  // Caps the rows built at once while a group moves: for a height of 800, a kMinRowExtent of 40
  // would give 21, so a group of 1000 builds 21 rows and a group of 5 builds 5.
  return std::min(g.count, int(height / SliverCollapsibleGroups::kMinRowExtent) + 1);
}

void SliverCollapsibleGroupsState::toggle(const QString& key) {
  const bool open = !_open.count(key);
  setState([&] {
    if (open) _open.insert(key);
    else _open.erase(key);
  });
  move(key, open);
}

void SliverCollapsibleGroupsState::move(const QString& key, bool open) {
  auto& controller = _controllers[key];
  if (!controller) {
    // A new controller starts at the end opposite to the target, since the group was at rest
    // there; a controller still running keeps its value, so a second press reverses from where it
    // is.
    controller = std::make_shared<tk::AnimationController>(*this, tk::Duration(0), std::nullopt, open ? 0.0 : 1.0);
    controller->addStatusListener([this, key](tk::AnimationStatus s) { settle(key, s); });
  }
  UnfoldMotion::run(*controller, !tk::MediaQuery::disableAnimationsOf(context()), open);
}

void SliverCollapsibleGroupsState::settle(const QString& key, tk::AnimationStatus status) {
  if (status == tk::AnimationStatus::forward || status == tk::AnimationStatus::reverse) return;
  const auto it = _controllers.find(key);
  if (it == _controllers.end()) return;
  // Kept alive until the controller has finished telling its listeners.
  std::shared_ptr<tk::AnimationController> done = std::move(it->second);
  _controllers.erase(it);
  // After opening the keys stay, because the rows now placed in the list still carry them.
  if (status == tk::AnimationStatus::dismissed) _keys.erase(key);
  if (mounted()) setState();
  tk::Scheduler::instance().addPostFrameCallback([done](tk::Duration) {});
}

void SliverCollapsibleGroupsState::didUpdateWidget(const tk::Widget& oldBase) {
  const auto& old = static_cast<const SliverCollapsibleGroups&>(oldBase);
  std::set<QString> present;
  for (const auto& g : widget().groups) present.insert(g.key);
  // Groups that vanished lose their keys and controllers; _open is not touched, so a key that
  // returns finds its former fold state.
  std::erase_if(_keys, [&](const auto& kv) { return !present.count(kv.first); });
  for (auto it = _controllers.begin(); it != _controllers.end();) {
    if (present.count(it->first)) ++it;
    else it = _controllers.erase(it);
  }
  if (old.collapsible != widget().collapsible)
    for (const auto& g : widget().groups) {
      // With collapsible off a group showed whatever _open held; `was` works out that answer from
      // the old widget, and only groups whose answer differs now move.
      const bool was = !old.collapsible || _open.count(g.key), now = isOpen(g);
      if (was != now) move(g.key, now);
    }
}

void SliverCollapsibleGroupsState::dispose() { _controllers.clear(); }

tk::WidgetRef SliverCollapsibleGroupsState::buildRow(tk::BuildContext& context, int group, int item) {
  const CollapsibleGroup& g = widget().groups[size_t(group)];
  // The position is taken from the group's full count, so the last row of a shortened unfolding
  // block is not mistaken for the last of the group.
  tk::WidgetRef row = tk::make<ItemPositionProvider>(itemPositionOf(item, g.count), widget().itemBuilder(context, group, item));
  const auto it = _keys.find(g.key);
  // Block and list give a row the same key, so its state moves from one to the other. Rows beyond
  // the keyed ones appear in the list alone and need none.
  if (it != _keys.end() && item < int(it->second.size())) row = tk::make<tk::KeyedSubtree>(row, it->second[size_t(item)]);
  return row;
}

tk::WidgetRef SliverCollapsibleGroupsState::buildEntry(tk::BuildContext& context, const Entry& e) {
  const CollapsibleGroup& g = widget().groups[size_t(e.group)];
  switch (e.kind) {
    case Entry::header: {
      tk::AnimationController* motion = motionOf(g.key);
      tk::AnimationRef<double> animation = motion ? _controllers[g.key] : (isOpen(g) ? tk::kAlwaysComplete() : tk::kAlwaysDismissed());
      const bool collapsible = widget().collapsible;
      const QString key = g.key;
      // The animation takes part by address: a move swaps the constant for a controller, which
      // changes this list of values.
      return tk::make<MemoBuilder>(std::vector<QVariant>{g.title, g.count, QVariant::fromValue(quintptr(animation.get())), collapsible},
                                   [this, title = g.title, count = g.count, animation, collapsible, key](tk::BuildContext&) -> tk::WidgetRef {
                                     auto h = tk::make<CollapsibleHeader>(title, count, animation);
                                     if (collapsible) h->onToggle = [this, key] { toggle(key); };
                                     return h;
                                   });
    }
    case Entry::row: return buildRow(context, e.group, e.item);
    case Entry::unfolding: {
      std::vector<tk::WidgetRef> rows;
      const int n = unfoldingCount(g, context);
      for (int j = 0; j < n; ++j) rows.push_back(buildRow(context, e.group, j));
      auto column = tk::make<tk::Column>(std::move(rows));
      column->mainAxisSize = tk::MainAxisSize::min;
      column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
      auto block = tk::make<tk::RepaintBoundary>(column);
      tk::AnimationRef<double> animation = _controllers[g.key];
      // The clip grows from the top while the block, aligned to its bottom, slides down into place.
      return tk::ClipRect(tk::make<tk::AnimatedBuilder>(animation, [animation](tk::BuildContext&, const tk::WidgetRef& child) -> tk::WidgetRef {
        // A value of 0.25 on a block 400 high makes the box 100 high and shows the block's lowest
        // 100. The max is needed because a spring can pass slightly below 0, and a negative factor
        // is not allowed.
        return tk::make<tk::Align>(tk::Alignment::bottomCenter(), child, std::nullopt, std::max(0.0, animation->value()));
      }, block));
    }
  }
  return nullptr;
}

tk::WidgetRef SliverCollapsibleGroupsState::build(tk::BuildContext& context) {
  const auto& groups = widget().groups;
  // The item builder below reads _entries by index, so the entries and the list's length must come
  // from the same build. An open group of 3 rows followed by a closed one gives 5 entries: header,
  // three rows, header.
  _entries.clear();
  for (int i = 0; i < int(groups.size()); ++i) {
    const CollapsibleGroup& g = groups[size_t(i)];
    _entries.push_back({i, Entry::header});
    const bool moving = motionOf(g.key);
    if (isOpen(g) || moving) {
      auto& keys = _keys[g.key];
      while (int(keys.size()) < unfoldingCount(g, context)) keys.push_back(tk::makeGlobalKey());
    }
    // Moving is tested first: an opening group already counts as open, and a closing one no longer
    // does but must still show its block.
    if (moving) _entries.push_back({i, Entry::unfolding});
    else if (isOpen(g))
      for (int j = 0; j < g.count; ++j) _entries.push_back({i, Entry::row, j});
  }
  auto list = tk::make<SliverTavikList>(int(_entries.size()), [this](tk::BuildContext& c, int index) -> tk::WidgetRef {
    return buildEntry(c, _entries[size_t(index)]);
  });
  list->estimatedExtent = 64;
  return list;
}

// ---- one section

tk::WidgetRef SliverCollapsibleSection::build(tk::BuildContext&) const {
  // A fixed key keeps the fold state when the title or count changes.
  static const QString kKey = QStringLiteral("section");
  auto builder = itemBuilder;
  return tk::make<SliverCollapsibleGroups>(std::vector<CollapsibleGroup>{{kKey, title, count}},
                                           [builder](tk::BuildContext& c, int, int item) { return builder(c, item); }, collapsible);
}

}  // namespace tavik
