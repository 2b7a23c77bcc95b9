#pragma once

// A choice among names on the next page of the sheet the caller is in (else in a sheet of its
// own): a selection sheet whose
// sections are built on each build (so it follows what they watch; a section left without names
// is not shown), the current name marked,
// closing and handing on the picked name. Shared by the rule editor's choices and the dialers page.

#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "app/common/ui/state_scope.h"
#include "app/common/ui/form/selection_sheet.h"
#include "toolkit/foundation/future.h"
#include "toolkit/widgets/component.h"

namespace ov {

using CustomChoiceSections = std::function<QList<SelectionSection<QString>>(StateWatches&, tk::BuildContext&)>;

class CustomChoicePage final : public tk::StatefulWidget {
 public:
  CustomChoicePage(QString title, CustomChoiceSections sectionsOf, std::optional<QString> current,
                   tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), title(std::move(title)), sectionsOf(std::move(sectionsOf)),
        current(std::move(current)) {}
  QString title;
  CustomChoiceSections sectionsOf;
  std::optional<QString> current;
  std::function<QString(const QString&)> labelOf;  // none: the name itself
  std::optional<QString> emptyText;                // shown when no section holds a name
  std::function<void(const QString&)> onChosen;    // after the page has closed
  std::unique_ptr<tk::StateBase> createState() const override;
};

class CustomChoicePageState final : public tk::State<CustomChoicePage> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override;
  // Closes the page and hands on the name.
  void choose(const QString& name);

 private:
  StateWatches _watches{this};
};

// Opens the page; a dismissed page calls nothing.
void showCustomChoice(tk::BuildContext& context, std::shared_ptr<CustomChoicePage> page);

// A section of names whose subtitles come from `subtitles` (none for a name without one).
SelectionSection<QString> customChoiceSectionOf(std::optional<QString> title, QList<QString> names,
                                                QHash<QString, QString> subtitles = {});

}  // namespace ov
