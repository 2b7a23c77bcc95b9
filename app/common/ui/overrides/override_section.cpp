/*
 * Puts the leading rows, the entry rows and the add row into one animated list, with a header
 * above and a footer joined from several texts below. The shown keys are watched once at the start
 * of a build, and the rows, the add row's condition and the footer all work from that one list.
 */
#include "app/common/ui/overrides/override_section.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/details/detail_rows.h"
#include "app/common/ui/form/form_row.h"
#include "app/common/ui/overrides/override_entry.h"
#include "app/tavik_ui/lists/list_header.h"
#include "app/tavik_ui/motion/animated_entries.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/widgets/basic.h"

namespace ov {

using tk::WidgetRef;

std::unique_ptr<tk::StateBase> OverrideSection::createState() const { return std::make_unique<OverrideSectionState>(); }

WidgetRef OverrideSectionState::build(tk::BuildContext& context) {
  const auto& w = widget();
  const auto& spec = w.spec;
  const AppLocalizations messages = AppLocalizations::of(context);
  const QList<int> keys = spec->selectShownKeys(_watches, context);

  std::vector<WidgetRef> rows;
  // The animated group tells rows apart by their keys.
  for (size_t i = 0; i < w.leading.size(); ++i)
    rows.push_back(w.leading[i]->key ? w.leading[i]
                                     : tk::make<tk::KeyedSubtree>(w.leading[i], tk::valueKey(QStringLiteral("leading %1").arg(i))));
  for (int key : keys) rows.push_back(tk::make<OverrideEntry>(spec, key));
  // With 6 values in the enumeration, 5 shown keys keep the add row and 6 drop it.
  if (keys.size() < spec->valueCount()) {
    // One guarded callback serves both the button and a tap on the row. The token passed along
    // lets the sheet tell whether this section still exists when a key is picked.
    auto open = _guard.bind([this] { showOverrideAddSheet(this->context(), widget().spec, _guard.token()); });
    auto row = tk::make<FormRow>(spec->addEntry(messages), tk::valueKey("add"));
    tk::TextStyle style = tavik::AppTextStyleExt::of(tavik::AppTextStyle::body, context);
    style.color = tavik::BuildContextExtension::colorScheme(context).primary;
    row->titleStyle = style;
    row->trailing = tk::make<EntryButton>(open, true);
    row->onTap = open;
    rows.push_back(row);
  }

  // The explanation leads, so the footer has a first line even when there are no help texts or
  // notes.
  QList<QString> lines{spec->description(messages)};
  if (const auto footer = spec->footerOf(keys, messages)) lines.append(*footer);
  lines.append(spec->notesOf(_watches, context, keys, messages));

  std::vector<WidgetRef> children{tk::make<tavik::ListHeader>(w.title),
                                  tk::make<tavik::AnimatedEntries>(std::move(rows), true, tk::valueKey("entries")),
                                  tk::make<tavik::ListFooter>(lines.join(u'\n'))};
  auto column = tk::make<tk::Column>(std::move(children));
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return column;
}

}  // namespace ov
