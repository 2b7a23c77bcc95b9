#include "app/features/ip_quality/ui/ip_quality_sheet.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/details/detail_rows.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/rows/list_item.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/state_scope.h"
#include "app/common/ui/form/list_editor_add_action.h"
#include "app/features/ip_quality/ip_quality_detail.h"
#include "app/features/ip_quality/ip_quality_labels.h"
#include "app/features/ip_quality/ui/ip_quality_text.h"
#include "app/providers/config.h"
#include "app/providers/probes/ip_quality.h"
#include "app/tavik_ui/chips/chip.h"
#include "app/tavik_ui/list_text/list_text_scope.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/progress/loading.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

namespace {

WidgetRef valueText(QString text, std::optional<QColor> color = std::nullopt) {
  tk::TextStyle style;
  style.color = color;
  auto t = tk::make<tk::Text>(std::move(text), style);
  t->maxLines = 1;
  t->overflow = tk::TextOverflow::ellipsis;
  return t;
}

std::shared_ptr<DetailRow> placeholderRow(QString label, double width) {
  return std::make_shared<DetailRow>(std::move(label), tk::make<tavik::SkeletonText>(width));
}

// Chips wrapped into lines aligned to the end: 6 between chips, 4 between lines.
WidgetRef flagChips(const QList<QString>& flags) {
  std::vector<WidgetRef> chips;
  for (const QString& f : flags) chips.push_back(tk::make<tavik::MetaChip>(f));
  auto row = tk::make<tk::Row>(std::move(chips));
  row->mainAxisSize = tk::MainAxisSize::min;
  row->mainAxisAlignment = tk::MainAxisAlignment::end;
  row->spacing = 6;
  return row;
}

class IpQualitySheetState final : public tk::State<_IpQualitySheet> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const AppLocalizations t = AppLocalizations::of(context);
    const QString& ip = widget().ip;
    const IpQualityDetail detail = ipQualityDetailOf(_watches.watch(context, ipQualityProvider(ip)));

    std::vector<WidgetRef> content;
    tk::TextStyle tipStyle = tavik::BuildContextExtension::listSubtitleStyle(context);
    content.push_back(tk::make<tk::Padding>(tk::EdgeInsets{16, 0, 16, 8}, tk::make<tk::Text>(t.detectionTip(), tipStyle)));

    std::vector<WidgetRef> basic;
    auto address = std::make_shared<DetailRow>(t.ipAddress(), tk::make<IpQualityText>(ip));
    address->copyText = ip;  // the address itself, also while it is masked
    basic.push_back(address);
    const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
    if (detail.failed) {
      basic.push_back(std::make_shared<DetailRow>(t.ipType(), valueText(t.ipQualityFailed(), scheme.error)));
    } else if (!detail.value) {
      basic.push_back(placeholderRow(t.ipQualityLevel(), 40));
      basic.push_back(placeholderRow(t.ipType(), 64));
      basic.push_back(placeholderRow(t.ipFlags(), 40));
    } else {
      const IpQuality& q = *detail.value;
      basic.push_back(std::make_shared<DetailRow>(
          t.ipQualityLevel(), valueText(ipQualityLevelLabel(t, q.level()), ipQualityLevelColor(q.level(), scheme))));
      basic.push_back(std::make_shared<DetailRow>(t.ipType(), valueText(ipTypeLabel(t, q.type))));
      const QList<QString> flags = ipFlagLabels(t, q);
      basic.push_back(std::make_shared<DetailRow>(t.ipFlags(), flags.isEmpty() ? valueText(t.none()) : flagChips(flags)));
    }
    content.push_back(tavik::generateSection(basic, {.atTop = true, .footer = std::nullopt, .last = false, .title = t.basicInfo()}));

    if (!detail.failed) content.push_back(tavik::generateSection(networkRows(t, detail), {.title = t.network()}));

    if (!detail.sources.isEmpty()) {
      std::vector<WidgetRef> sources;
      for (const IpQualitySourceFailure& f : detail.sources)
        sources.push_back(DetailRow::text(ipQualitySourceLabel(f.source), ipSourceStatusLabel(t, f.status)));
      content.push_back(tavik::generateSection(sources, {.title = t.ipQualitySources()}));
    }

    const bool hide = _watches.select(context, appSettingProvider, [](const AppSettingProps& s) { return s.hideIp; });
    auto hideRow = ListItem::toggle(tk::make<tk::Text>(t.hideIp()), hide, [this](bool on) { setHideIp(on); });
    content.push_back(tavik::generateSection({hideRow}, {.last = true, .title = t.other()}));

    auto column = tk::make<tk::Column>(std::move(content));
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = tk::MainAxisSize::min;
    const tavik::ListInsets insets = tavik::ListInsets::of(context);
    // The tip leads as plain content, below the bar; the first section after it is `atTop`.
    auto list = tk::make<tk::SingleChildScrollView>(tk::make<tk::Padding>(
        insets.page(contentTopPadding(context), tavik::BuildContextExtension::bottomInset(context) + 20), column));
    list->shrinkWrap = true;

    auto scaffold = tk::make<Scaffold>(tk::make<tavik::ListTextScope>(list));
    scaffold->title = t.outboundIp();
    tavik::IconButtonData retry;
    retry.glyph = resetGlyph();
    retry.tooltip = t.ipQualityRetry();
    retry.isLoading = detail.loading;
    retry.onPressed = tavik::ActionRef([this] { refreshIpQuality(StateScope::containerOf(this->context()), widget().ip); });
    scaffold->actions = {retry};
    return scaffold;
  }

 private:
  std::vector<WidgetRef> networkRows(const AppLocalizations& t, const IpQualityDetail& detail) {
    if (!detail.value)
      return {placeholderRow(t.ipOrganization(), 120), placeholderRow(t.ipAsn(), 56), placeholderRow(t.ipQualitySource(), 72)};
    const IpQuality& q = *detail.value;
    const QString none = QString::fromUtf16(kNoValue);
    const bool hasOrganization = q.organization && !q.organization->isEmpty();
    const std::optional<QString> asn = ipAsnText(q.asn);
    auto organization = DetailRow::text(t.ipOrganization(), hasOrganization ? *q.organization : none, hasOrganization);
    auto asnRow = DetailRow::text(t.ipAsn(), asn.value_or(none), asn.has_value());
    return {organization, asnRow, DetailRow::text(t.ipQualitySource(), ipQualitySourceLabel(q.source))};
  }

  void setHideIp(bool on) {
    StateScope::containerOf(context()).notifier(appSettingProvider).update([on](AppSettingProps s) {
      s.hideIp = on;
      return s;
    });
  }

  StateWatches _watches{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> _IpQualitySheet::createState() const { return std::make_unique<IpQualitySheetState>(); }

tk::Future<std::optional<bool>> showIpQualitySheet(tk::BuildContext& context, const QString& ip) {
  return showNestedSheet<bool>(context, [ip](tk::BuildContext&) -> WidgetRef { return tk::make<_IpQualitySheet>(ip); });
}

}  // namespace ov
