#include "app/features/custom_profile/ui/custom_rule_choice.h"

#include "app/common/ui/nested_sheet.h"
#include "app/tavik_ui/theme/context_lookups.h"

namespace ov {

std::unique_ptr<tk::StateBase> CustomChoicePage::createState() const { return std::make_unique<CustomChoicePageState>(); }

void CustomChoicePageState::choose(const QString& name) {
  // The first page of a sheet of its own closes the sheet without a result: the name goes to
  // the callback, taken before the pop may end this state.
  const auto onChosen = widget().onChosen;
  tavik::BuildContextExtension::safeNestedPop(context());
  if (onChosen) onChosen(name);
}

tk::WidgetRef CustomChoicePageState::build(tk::BuildContext& context) {
  const auto& w = widget();
  std::function<QString(const QString&)> labelOf = w.labelOf;
  if (!labelOf) labelOf = [](const QString& name) { return name; };
  // A section without names is left out, header and all.
  QList<SelectionSection<QString>> sections;
  for (SelectionSection<QString>& s : w.sectionsOf(_watches, context))
    if (!s.items.isEmpty()) sections.append(std::move(s));
  auto sheet = tk::make<SelectionSheet<QString>>(w.title, std::move(sections), labelOf,
                                                 [this](const QString& name) { choose(name); });
  sheet->selectedOf = [current = w.current](StateWatches&, tk::BuildContext&) { return current; };
  sheet->emptyText = w.emptyText;
  return sheet;
}

void showCustomChoice(tk::BuildContext& context, std::shared_ptr<CustomChoicePage> page) {
  showNestedSheet<bool>(context, [page](tk::BuildContext&) -> tk::WidgetRef { return page; });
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
