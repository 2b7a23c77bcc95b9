#include "app/features/custom_profile/ui/custom_rule_choice.h"

#include "app/common/ui/nested_sheet.h"
#include "app/tavik_ui/theme/context_lookups.h"

namespace ov {

std::unique_ptr<tk::StateBase> CustomChoicePage::createState() const { return std::make_unique<CustomChoicePageState>(); }

void CustomChoicePageState::choose(const QString& name) {
  tavik::BuildContextExtension::safeNestedPop(context(), tk::RouteResult(name));
}

tk::WidgetRef CustomChoicePageState::build(tk::BuildContext& context) {
  const auto& w = widget();
  std::function<QString(const QString&)> labelOf = w.labelOf;
  if (!labelOf) labelOf = [](const QString& name) { return name; };
  auto sheet = tk::make<SelectionSheet<QString>>(w.title, w.sectionsOf(_watches, context), labelOf,
                                                 [this](const QString& name) { choose(name); });
  sheet->selectedOf = [current = w.current](StateWatches&, tk::BuildContext&) { return current; };
  sheet->emptyText = w.emptyText;
  return sheet;
}

tk::Future<std::optional<QString>> showCustomChoice(tk::BuildContext& context, std::shared_ptr<CustomChoicePage> page) {
  return showNestedSheet<QString>(context, [page](tk::BuildContext&) -> tk::WidgetRef { return page; });
}

SelectionSection<QString> customChoiceSectionOf(std::optional<QString> title, QList<QString> names,
                                                QHash<QString, QString> subtitles) {
  SelectionSection<QString> section{std::move(title), std::move(names), {}};
  if (!subtitles.isEmpty())
    section.subtitleOf = [subtitles](tk::BuildContext&, const QString& name) -> std::optional<QString> {
      if (const auto it = subtitles.constFind(name); it != subtitles.cend()) return *it;
      return std::nullopt;
    };
  return section;
}

}  // namespace ov
