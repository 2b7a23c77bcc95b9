/*
 * Draws a minute-grouped record list laid out from the bottom up, with its minute headers and the
 * marking of a selected row. RecordMinuteList builds straight from its model or, if the model has
 * a `changes` listenable, inside a builder that follows it; both ways end in listOf(). There the
 * padding is split: top and bottom become slivers around the list, left and right go onto each
 * row.
 */
#include "app/features/connection/ui/minute_record_list.h"

#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/tavik_list.h"
#include "app/tavik_ui/routes/route_motion_hold.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/rich_text.h"

namespace ov {
namespace {

constexpr double kHeaderTop = 14, kHeaderBottom = 6;  // logical px
constexpr double kMarkWidth = 3, kMarkHeight = 16;

}  // namespace

tk::KeyRef rowKeyRef(const RowKey& key) { return tk::valueKey(key); }

// A null key value type is told apart by the cast: a key that does not hold a RowKey gives none
// instead of an error.
std::optional<RowKey> rowKeyOf(const tk::Key& key) {
  const auto* k = dynamic_cast<const tk::ValueKey<RowKey>*>(&key);
  if (!k) return std::nullopt;
  return k->value();
}

tk::WidgetRef RecordMinuteHeader::build(tk::BuildContext& context) const {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  tk::TextStyle regular = tavik::TextStyleExtension::toTabular(
      tavik::AppTextStyleExt::of(tavik::AppTextStyle::footnote, context));
  regular.color = scheme.onSurfaceVariant;
  tk::TextStyle strong = tavik::TextStyleExtension::toTabular(
      tavik::AppTextStyleExt::of(tavik::AppTextStyle::footnote, context, true));
  strong.color = scheme.onSurfaceVariant;
  // The count has no style of its own and takes the regular base style, while the label is strong.
  // A label "14:05" with 3 records reads "14:05  3".
  tk::TextSpan span(QString(), std::nullopt,
                    {tk::TextSpan(label, strong), tk::TextSpan(QStringLiteral("  ") + QString::number(count))});
  auto text = tk::make<tk::RichText>(span);
  text->baseStyle = regular;
  text->textScale = tk::MediaQuery::textScalerOf(context).factor;
  text->maxLines = 1;
  text->softWrap = false;
  text->overflow = tk::TextOverflow::ellipsis;
  const tavik::ListInsets insets = tavik::ListInsets::of(context);
  return tk::make<tk::Padding>(tk::EdgeInsets{insets.inner, kHeaderTop, insets.inner, kHeaderBottom},
                               tk::make<tk::Align>(tk::AlignmentDirectional::centerStart(), text));
}

tk::WidgetRef RecordSelectedRow::build(tk::BuildContext& context) const {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  tk::BoxDecoration d;
  d.color = scheme.primary;
  d.borderRadius = tk::BorderRadius::circular(kMarkWidth / 2);
  auto mark = tk::make<tk::SizedBox>(kMarkWidth, kMarkHeight, tk::make<tk::DecoratedBox>(d));
  // A stack paints in order, so the mark lies over the child. Positioned::fill fits the mark's
  // layer to the stack, so the child alone decides the row's size.
  std::vector<tk::WidgetRef> layers{
      tk::make<tavik::SurfaceScope>(tavik::SurfaceContext::raisedSurfaceLevel(context), child),
      tk::Positioned::fill(tk::make<tk::Align>(tk::AlignmentDirectional::centerStart(), mark))};
  return tk::make<tk::Stack>(layers);
}

tk::WidgetRef RecordMinuteList::build(tk::BuildContext&) const {
  if (!model.changes) return listOf();
  // Rebuilt from the rows as they are now whenever they change, however stale this widget is.
  auto list = std::static_pointer_cast<const RecordMinuteList>(self());
  // The closure holds this widget through a shared pointer, so listOf() can still run on it after
  // a parent has let it go.
  return tk::make<tk::ListenableBuilder>(model.changes, [list](tk::BuildContext&, const tk::WidgetRef&) { return list->listOf(); });
}

tk::WidgetRef RecordMinuteList::listOf() const {
  // The builder below runs after this method has returned, so it captures copies of the fields and
  // not `this`.
  const MinuteListModel m = model;
  const tk::ScrollControllerRef c = controller;
  const tk::ScrollPhysicsRef p = physics;
  const tk::EdgeInsets pad = padding;
  const bool keep = keepAlives;
  return tk::make<tavik::ArrivalCacheExtentBuilder>([m, c, p, pad, keep](std::optional<double> cacheExtent) -> tk::WidgetRef {
    auto list = tk::make<tavik::SliverTavikList>(m.length(), [row = m.row, pad](tk::BuildContext& context, int i) -> tk::WidgetRef {
      tk::WidgetRef r = row(context, i);
      // Without side padding the row needs no wrapper, and its own key is already the outermost.
      if (pad.left == 0 && pad.right == 0) return r;
      // The key stays outermost, where the list finds it.
      return tk::make<tk::KeyedSubtree>(tk::make<tk::Padding>(tk::EdgeInsets{pad.left, 0, pad.right, 0}, r), r->key);
    });
    list->estimatedExtent = kEstimatedExtent;
    // Maps a row's key to its present index, so the list can find the row again after new records
    // have shifted it.
    list->findChildIndex = m.indexOfKey;
    list->addRepaintBoundaries = true;
    list->addAutomaticKeepAlives = keep;
    const double cache = cacheExtent.value_or(tk::RenderViewport::kDefaultCacheExtent);
    auto scrollable = tk::make<tk::Scrollable>(
        [list, pad, cache](tk::BuildContext&, tk::ScrollPosition& position) -> tk::WidgetRef {
          // Reversed: the list's end (the axis's leading edge) is at the bottom padding.
          std::vector<tk::WidgetRef> slivers;
          // The viewport's axis points up, so the first sliver is the lowest on screen: bottom
          // padding, rows, top padding. A zero padding adds no sliver.
          if (pad.bottom > 0) slivers.push_back(tk::make<tk::SliverToBoxAdapter>(tk::make<tk::SizedBox>(std::nullopt, pad.bottom)));
          slivers.push_back(list);
          if (pad.top > 0) slivers.push_back(tk::make<tk::SliverToBoxAdapter>(tk::make<tk::SizedBox>(std::nullopt, pad.top)));
          auto viewport = tk::make<tk::Viewport>(&position, slivers, tk::AxisDirection::up, cache);
          // Sizes the viewport to its content while that is shorter than the space offered.
          // Otherwise a few rows would sit at the bottom of a full-height viewport with the gap
          // above them.
          viewport->shrinkWrap = true;
          return viewport;
        },
        c, p, tk::AxisDirection::up);
    return tk::ClipRect(scrollable);
  });
}

}  // namespace ov
