/*
 * Draws the dashboard card of the current profile: a header with actions, the name with a switch
 * button, an update line where there is room, and at the bottom either a usage meter or three
 * configuration counts. The card's build picks the parts by density and by what the profile holds.
 * Layout builders then measure the text and drop, shorten or shrink what doesn't fit. The counts
 * and the update progress are watched by child widgets with states of their own, so that they can
 * rebuild without the card. Openings of the profile go through `openProfile`, which chooses the
 * page.
 */
#include "app/features/dashboard/ui/profiles_card.h"

#include "app/common/datetime.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/openers.h"
#include "app/common/ui/state_scope.h"
#include "app/features/dashboard/configuration_counts.h"
#include "app/features/dashboard/dashboard_numbers.h"
#include "app/features/dashboard/profile_card_values.h"
#include "app/features/dashboard/ui/configuration_counts_watch.h"
#include "app/features/dashboard/ui/dashboard_capped_row.h"
#include "app/features/dashboard/ui/dashboard_card.h"
#include "app/features/dashboard/ui/dashboard_card_header.h"
#include "app/features/dashboard/ui/dashboard_density_scope.h"
#include "app/features/dashboard/ui/dashboard_icon_button.h"
#include "app/features/dashboard/ui/dashboard_style.h"
#include "app/features/dashboard/ui/dashboard_text.h"
#include "app/features/dashboard/ui/profile_detail_sheet.h"
#include "app/features/profiles/ui/profile_item_menu.h"
#include "app/models/path_glyph.h"
#include "app/providers/app_state.h"
#include "app/providers/profile_state.h"
#include "app/providers/progress.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/measure/measure.h"
#include "app/tavik_ui/progress/activity_indicator.h"
#include "app/tavik_ui/progress/loading.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/rich_text.h"
#include "toolkit/widgets/text.h"

namespace ov {

namespace {

using tavik::AppTextStyle;

// A card with a person's outline: the profile.
const Glyph& profileCardGlyph() {
  static const Glyph g = pathGlyph({{GlyphRole::body, "M3 5h18v14H3z"}, {GlyphRole::detail, "M7 10h5M7 14h8"}});
  return g;
}

// Two arrows passing each other: another profile.
const Glyph& swapProfileGlyph() {
  static const Glyph g = pathGlyph({{GlyphRole::line, "M4 8h14l-3-3M20 16H6l3 3"}});
  return g;
}

// The style of the large figures, used by both the usage meter and the counts, so the card's
// bottom part has the same type size whichever one is drawn. Standard density leaves the switch
// and takes the final return.
AppTextStyle figureEntryOf(DashboardDensity density) {
  switch (density) {
    case DashboardDensity::mobile: return AppTextStyle::title3;
    case DashboardDensity::compact: return AppTextStyle::callout;
    case DashboardDensity::standard: break;
  }
  return AppTextStyle::headline;
}

// The width of the text on a single line. The fit checks below hold only if `style` is the very
// style the text is drawn with.
double widthOf(tk::BuildContext& context, const QString& text, const tk::TextStyle& style) {
  return tavik::MeasureScope::of(context).computeTextSize(text, style, 1).width();
}

// Text that is too long ends in an ellipsis, which needs a bounded width; that is why callers wrap
// it in `Flexible` or `Expanded` where it has to give way.
tk::WidgetRef oneLine(const QString& text, const tk::TextStyle& style, tk::TextAlign align = tk::TextAlign::start) {
  auto line = tk::make<tk::Text>(text, style);
  line->maxLines = 1;
  line->softWrap = false;
  line->overflow = tk::TextOverflow::ellipsis;
  line->textAlign = align;
  return line;
}

// No profile: the profiles sheet; a field-by-field profile: its editor's page; else the details.
void openProfile(tk::BuildContext& context, const std::optional<Profile>& profile) {
  // The missing profile is dealt with first, because the next line dereferences it.
  if (!profile) return showProfilesSheet(context);
  if (profile->type == ProfileType::custom) return screenOpeners().showCustomProfileSheet(context, profile->id);
  showProfileDetailSheet(context);
}

// The wave up to the used share, the track after it and the stop dot; stroke 4, round caps.
class WavyProgressPainter final : public tk::CustomPainter {
 public:
  WavyProgressPainter(double fraction, QColor progress, QColor track) : _fraction(fraction), _progress(progress), _track(track) {}
  void paint(tk::Canvas& canvas, QSizeF size) override {
    // The geometry decides which parts exist at this size and fraction. Wave, track and dot can
    // each be absent, so each is tested before it is drawn.
    const WavyProgressGeometry g = wavyProgressOf(_fraction, size.width(), size.height());
    tk::Paint stroke = tk::Paint::ofColor(_progress);
    stroke.style = tk::PaintingStyle::stroke;
    stroke.strokeWidth = 4;
    stroke.strokeCap = Qt::RoundCap;
    stroke.strokeJoin = Qt::RoundJoin;
    if (!g.wave.isEmpty()) {
      // The wave is a list of points joined by straight segments; the round joins set above soften
      // the corners between them.
      QPainterPath wave(g.wave.first());
      for (qsizetype i = 1; i < g.wave.size(); ++i) wave.lineTo(g.wave[i]);
      canvas.drawPath(wave, stroke);
    }
    if (g.track) {
      // Copying the stroke keeps width and caps the same as the wave's, so only the colour tells
      // the two apart.
      tk::Paint track = stroke;
      track.color = _track;
      canvas.drawLine(g.track->first, g.track->second, track);
    }
    // A radius of 2 is half the stroke of 4, so the dot is as thick as the line.
    if (g.stopDot) canvas.drawCircle(*g.stopDot, 2, tk::Paint::ofColor(_progress));
  }
  // Each build makes a new painter, so this compares what the drawing depends on and skips the
  // repaint when nothing differs. A painter of another type makes the cast null and counts as
  // changed. A new field that affects the drawing has to be compared here too.
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const WavyProgressPainter*>(&old);
    return !o || o->_fraction != _fraction || o->_progress != _progress || o->_track != _track;
  }

 private:
  double _fraction;
  QColor _progress, _track;
};

// The percent used (with " used" when everything fits), the amounts at the end, and the bar.
tk::WidgetRef usageMeter(tk::BuildContext& context, const SubscriptionUsage& usage, AppTextStyle figureEntry, double gap) {
  const AppLocalizations& t = AppLocalizations::of(context);
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  tk::TextStyle figure = DashboardText::figure(context, figureEntry);
  figure.letterSpacing = 0;
  const tk::TextStyle unit = DashboardText::unit(context, AppTextStyle::footnote);
  tk::TextStyle amountsStyle = tavik::AppTextStyleExt::of(AppTextStyle::footnote, context);
  // Digits of equal width keep the amounts from shifting sideways as their values change.
  amountsStyle.tabularFigures = true;
  amountsStyle.color = scheme.onSurfaceVariant;
  const QString percent = usagePercentText(usage.fraction);
  const QString suffix = u' ' + t.usedShort();
  const QString amounts = dashboardTraffic(double(usage.used)) + QStringLiteral(" / ") + dashboardTraffic(double(usage.total));

  auto textRow = tk::make<tk::LayoutBuilder>([=](tk::BuildContext& inner, const tk::BoxConstraints& c) -> tk::WidgetRef {
    // The suffix is the first thing to go when space is short. With percent 40, suffix 30 and
    // amounts 130 wide, the sum with the gap is 212: in 220 the suffix stays, in 200 it is left
    // out. The 12 has to match the gap in the row below.
    const bool withSuffix = widthOf(inner, percent, figure) + widthOf(inner, suffix, unit) + 12 + widthOf(inner, amounts, amountsStyle) <= c.maxWidth;
    tk::TextSpan span;
    span.children = {tk::TextSpan{percent, figure, {}}};
    if (withSuffix) span.children.push_back(tk::TextSpan{suffix, unit, {}});
    auto lead = tk::make<tk::RichText>(span);
    lead->maxLines = 1;
    lead->softWrap = false;
    // The percent keeps its natural width and the amounts take the rest, so in a very narrow card
    // it is the amounts that end in an ellipsis.
    auto row = tk::make<tk::Row>(std::vector<tk::WidgetRef>{lead, tk::make<tk::SizedBox>(12.0, std::nullopt),
                                                            tk::make<tk::Expanded>(oneLine(amounts, amountsStyle, tk::TextAlign::end))});
    // Figure, suffix and amounts use different text styles, so they are lined up on the baseline
    // and not by their boxes.
    row->crossAxisAlignment = tk::CrossAxisAlignment::baseline;
    return row;
  });
  const DashboardColors colors = DashboardColors::of(scheme);
  // The painter draws into the size of this box, so the 12 is the height the wave geometry has to
  // work with. The bar turns to the warning colour once the usage counts as near the total.
  auto bar = tk::make<tk::SizedBox>(std::nullopt, 12.0,
                                    tk::make<tk::CustomPaint>(std::make_shared<WavyProgressPainter>(
                                        usage.fraction, usageNearTotal(usage.fraction) ? colors.warning : scheme.primary, colors.inset)));
  auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{textRow, tk::make<tk::SizedBox>(std::nullopt, gap), bar});
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  column->mainAxisSize = tk::MainAxisSize::min;
  return column;
}

// Groups, proxies (with the proxy providers' members) and rules of the applied configuration.
class ConfigStats final : public tk::StatefulWidget {
 public:
  explicit ConfigStats(AppTextStyle figureEntry) : figureEntry(figureEntry) {}
  AppTextStyle figureEntry;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class ConfigStatsState final : public ConfigCountsWatch<tk::State<ConfigStats>> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    // Has to come before `counts()` and `countsFailed()` are read below, so that this build both
    // watches them and sees their present values.
    watchConfigCounts(context);
    const AppLocalizations& t = AppLocalizations::of(context);
    const QList<ExternalProvider> providers = _watches.watch(context, providersProvider);
    std::optional<ProfileStats> stats;
    if (counts()) stats = profileStatsOf(*counts(), providers);
    tk::TextStyle figure = DashboardText::figure(context, widget().figureEntry);
    figure.letterSpacing = 0;
    const tk::TextStyle label = DashboardText::label(context);
    // A loading figure has no text to measure, so it reserves one and a half times the font size:
    // 30 at size 20. The fit check and the skeleton use the same width.
    const double placeholderWidth = 1.5 * figure.resolvedFontSize();

    struct Item {
      QString label;
      std::optional<QString> figure;  // none: loading
    };
    // Stats at hand win over a failed load. With neither stats nor a failure the result is empty
    // and a skeleton is drawn, unlike the detail sheet, which writes 0 in that case.
    const auto figureOf = [&](qint64 ProfileStats::*field) -> std::optional<QString> {
      if (stats) return dashboardCount((*stats).*field);
      if (countsFailed()) return QStringLiteral("—");
      return std::nullopt;
    };
    const std::vector<Item> items{{t.proxyGroup(), figureOf(&ProfileStats::groups)},
                                  {t.proxies(), figureOf(&ProfileStats::proxies)},
                                  {t.rules(), figureOf(&ProfileStats::rules)}};
    return tk::make<tk::LayoutBuilder>([=](tk::BuildContext& inner, const tk::BoxConstraints& c) -> tk::WidgetRef {
      std::vector<tk::WidgetRef> children;
      // The width the row would like: the gaps, then for each column the wider of figure and
      // label. Columns of 60, 50 and 40 give 32 + 150 = 182, so a width of 200 spreads them out
      // and a width of 160 scales them down.
      double natural = 16.0 * double(items.size() - 1);
      for (const Item& item : items) {
        if (!children.empty()) children.push_back(tk::make<tk::SizedBox>(16.0, std::nullopt));
        const double figureWidth = item.figure ? widthOf(inner, *item.figure, figure) : placeholderWidth;
        natural += std::max(figureWidth, widthOf(inner, item.label, label));
        tk::WidgetRef value = item.figure ? oneLine(*item.figure, figure) : tk::WidgetRef(tk::make<tavik::SkeletonText>(placeholderWidth, figure));
        auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{value, oneLine(item.label, label)});
        column->crossAxisAlignment = tk::CrossAxisAlignment::start;
        column->mainAxisSize = tk::MainAxisSize::min;
        children.push_back(column);
      }
      auto row = tk::make<tk::Row>(std::move(children));
      if (natural <= c.maxWidth) {
        // The row fills the width and the spare space goes between the columns, so the 16 counted
        // above is the smallest gap.
        row->mainAxisAlignment = tk::MainAxisAlignment::spaceBetween;
        return row;
      }
      // The fitted box lays the row out at its natural width, so the row must not try to fill the
      // space. Scaling the whole row keeps figures and labels in proportion and leaves them uncut.
      row->mainAxisSize = tk::MainAxisSize::min;
      return tk::make<tk::FittedBox>(tk::BoxFit::scaleDown, row, tk::Alignment::centerLeft());
    });
  }

 private:
  StateWatches _watches{this};
};

std::unique_ptr<tk::StateBase> ConfigStats::createState() const { return std::make_unique<ConfigStatsState>(); }

// The update of a subscription: a spinner while it runs, else the update button.
class ProfileSyncButton final : public tk::StatefulWidget {
 public:
  explicit ProfileSyncButton(Profile profile) : profile(std::move(profile)) {}
  Profile profile;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class ProfileSyncButtonState final : public tk::State<ProfileSyncButton> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    const Profile& profile = widget().profile;
    // The spinner takes the button's place, so there is nothing to press while this profile's
    // update runs. The fixed box of 32 keeps the slot in the header from shrinking to the
    // spinner's 18.
    if (_watches.watch(context, isUpdatingProvider(profile.updatingKey())))
      return tk::make<tk::SizedBox>(32.0, 32.0, tk::make<tk::Center>(tk::make<tavik::ActivityIndicator>(18.0)));
    // `profile` is a reference into the widget, which a rebuild can replace; capturing it by value
    // gives the callback a copy of its own.
    return tk::make<DashboardIconButton>(profileSyncGlyph(), AppLocalizations::of(context).update(),
                                         [this, profile] { _guard.run(syncProfile(profile)); });
  }

 private:
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
};

std::unique_ptr<tk::StateBase> ProfileSyncButton::createState() const { return std::make_unique<ProfileSyncButtonState>(); }

class ProfilesCardState final : public tk::State<ProfilesCard> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    const AppLocalizations& t = AppLocalizations::of(context);
    const DashboardDensity density = DashboardDensityScope::of(context);
    const bool mobile = density == DashboardDensity::mobile;
    const std::optional<Profile> profile = _watches.watch(context, currentProfileProvider);
    const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
    const DateTime now = DateTime::now();
    const std::optional<ProfileTrailingLabel> trailing = profileTrailingLabelOf(t, profile, now);
    const bool isUrl = profile && profile->type == ProfileType::url;

    auto header = tk::make<DashboardCardHeader>(profileCardGlyph(), t.profile());
    std::vector<tk::WidgetRef> actions;
    if (isUrl) actions.push_back(tk::make<ProfileSyncButton>(*profile));
    // On mobile the whole card is the target and the chevron only hints at it. In the other
    // densities the chevron is a button that opens the profile. The choice has to agree with the
    // `onTap` condition at the end of this method.
    if (mobile) {
      header->chevron = true;
    } else {
      actions.push_back(tk::make<DashboardIconButton>(tavik::DisclosureIndicator::chevron(), t.details(t.profile()),
                                                      [this, profile] { openProfile(this->context(), profile); }));
    }
    if (!actions.empty()) {
      auto row = tk::make<tk::Row>(std::move(actions));
      row->mainAxisSize = tk::MainAxisSize::min;
      // The shift moves the buttons when they are painted, while the header lays them out as if
      // they had stayed in place.
      header->actions = {tk::Transform::translate(QPointF(8, 0), row)};
    }

    tk::TextStyle nameStyle = tavik::AppTextStyleExt::of(density == DashboardDensity::compact ? AppTextStyle::callout : AppTextStyle::headline, context, true);
    const tk::TextStyle labelStyle = DashboardText::label(context);
    // Stays null when there is no label, and the code below tests for that. It is placed once at
    // most: beside the name in compact density, otherwise at the end of the update line.
    tk::WidgetRef trailingPart;
    if (trailing) {
      tk::TextStyle style = labelStyle;
      if (trailing->warning) style.color = DashboardColors::of(scheme).warning;
      trailingPart = oneLine(trailing->text, style);
      if (trailing->tooltip) trailingPart = tk::make<tavik::Tooltip>(*trailing->tooltip, trailingPart);
    }

    // Without a profile the name's place invites the user to add one. The name is flexible, so a
    // long one is shortened before it can push the switch button out of the row.
    std::vector<tk::WidgetRef> nameChildren{tk::make<tk::Flexible>(oneLine(profile ? profile->realLabel() : t.addProfile(), nameStyle))};
    // Whenever a profile is current: the profiles sheet is the one way to the profiles list, and
    // with a single profile it is where a second one is added.
    if (profile) {
      // The button is centred in a box exactly one text line high, so adding it doesn't make the
      // name row taller than the name alone.
      const double lineHeight = tavik::MeasureScope::of(context).computeTextSize(QStringLiteral("X"), nameStyle, 1).height();
      nameChildren.push_back(tk::make<tk::SizedBox>(std::nullopt, lineHeight,
                                                    tk::make<tk::Center>(tk::make<DashboardIconButton>(swapProfileGlyph(), t.switchProfile(), [this] {
                                                      showProfilesSheet(this->context());
                                                    }))));
    }
    tk::WidgetRef nameRow = tk::make<tk::Row>(std::move(nameChildren));
    // Compact density leaves out the update line, so the trailing label moves up beside the name.
    // This condition and the one for `updateLine` below exclude each other, which keeps the label
    // from appearing twice.
    if (density == DashboardDensity::compact && trailingPart) nameRow = tk::make<DashboardCappedRow>(nameRow, trailingPart, 0.5, 12);

    std::vector<tk::WidgetRef> children{header, tk::make<tk::SizedBox>(std::nullopt, mobile ? 12.0 : 10.0), nameRow};
    if (profile && density != DashboardDensity::compact) children.push_back(updateLine(*profile, trailing, trailingPart, labelStyle));
    if (profile) {
      // A mobile card is as tall as its content, so it gets a fixed gap. In the other densities
      // the column fills a given height, and the empty `Expanded` takes the spare space and pushes
      // the figures to the bottom. It needs that bounded height, so this choice goes together with
      // `mainAxisSize` below.
      children.push_back(mobile ? tk::WidgetRef(tk::make<tk::SizedBox>(std::nullopt, 14.0)) : tk::make<tk::Expanded>(tk::SizedBox::shrink()));
      // A profile with usage gets the meter; any other profile falls back to the counts, so the
      // bottom part isn't left empty.
      if (const std::optional<SubscriptionUsage> usage = subscriptionUsageOf(profile))
        children.push_back(usageMeter(context, *usage, figureEntryOf(density), mobile ? 8.0 : 6.0));
      else
        children.push_back(tk::make<ConfigStats>(figureEntryOf(density)));
    }
    auto column = tk::make<tk::Column>(std::move(children));
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = mobile ? tk::MainAxisSize::min : tk::MainAxisSize::max;
    auto card = tk::make<DashboardCard>(column);
    card->semanticLabel = t.profile();
    // Outside mobile, a card with a profile leaves taps to its buttons. With no profile the whole
    // card is tappable in every density and leads to the profiles sheet.
    if (mobile || !profile) card->onTap = [this, profile] { openProfile(this->context(), profile); };
    return card;
  }

 private:
  // "Updated 3 days ago" (or the time alone when it does not fit beside the label), then the
  // trailing label. Worked out at build: the card keeps no timer.
  tk::WidgetRef updateLine(const Profile& profile, const std::optional<ProfileTrailingLabel>& trailing, tk::WidgetRef trailingPart,
                           const tk::TextStyle& labelStyle) {
    const AppLocalizations& t = AppLocalizations::of(context());
    // A profile that has never been updated has no date and gives an empty text, which leaves the
    // left part of the line blank.
    const QString relative = profile.lastUpdateDate ? getLastUpdateTimeDesc(*profile.lastUpdateDate, t) : QString();
    const QString trailingText = trailing ? trailing->text : QString();
    return tk::make<tk::LayoutBuilder>([=](tk::BuildContext& inner, const tk::BoxConstraints& c) -> tk::WidgetRef {
      // The wording is chosen at layout, from the real width and the space the trailing label
      // takes. The measuring function uses the style the line is drawn in.
      const QString left = relative.isEmpty() ? QString()
                                              : profileUpdateLineText(AppLocalizations::of(inner), relative, trailingText, c.maxWidth,
                                                                      [&](const QString& text) { return widthOf(inner, text, labelStyle); });
      // The left part is added even when it is blank, because its `Expanded` is what holds the
      // trailing label at the end of the line.
      std::vector<tk::WidgetRef> parts{tk::make<tk::Expanded>(oneLine(left, labelStyle))};
      if (trailingPart) {
        parts.push_back(tk::make<tk::SizedBox>(12.0, std::nullopt));
        parts.push_back(trailingPart);
      }
      return tk::make<tk::Row>(std::move(parts));
    });
  }

  StateWatches _watches{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> ProfilesCard::createState() const { return std::make_unique<ProfilesCardState>(); }

}  // namespace ov
