#pragma once

// The list flavour of the edit page (a setting's list of texts), the settings row that opens it
// and writes the saved list back, and the dialog that asks for one value.

#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "app/common/ui/state_scope.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/foundation/future.h"
#include "toolkit/widgets/component.h"

namespace ov {

using ListItemValidator = std::function<std::optional<QString>(const QString&)>;

// Opened as a page; closes with the new list (a QList<QString>) after Save, with nothing otherwise.
class ListEditView final : public tk::StatelessWidget {
 public:
  ListEditView(QString title, QList<QString> items, int maxLength, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), title(std::move(title)), items(std::move(items)), maxLength(maxLength) {}
  QString title;
  std::optional<QString> description;
  QList<QString> items;
  int maxLength;
  // None: the value as plain text.
  std::function<tk::WidgetRef(tk::BuildContext&, const QString&)> titleBuilder;
  std::function<tk::WidgetRef(tk::BuildContext&, const QString&)> subtitleBuilder;
  // Marks a stored value it refuses with its message, in the error colour, and refuses it in the dialog.
  ListItemValidator itemValidator;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// Asks for one value: "Add" when `value` is none, else "Edit"; the parsed single value, or none.
tk::Future<std::optional<QString>> showListEntryDialog(tk::BuildContext& context, const QList<QString>& entries,
                                                       const std::optional<QString>& value, int maxLength,
                                                       ListItemValidator itemValidator = {});

// A settings row: the list's title, "None" or the item count (or `summaryOf`), opening the list
// edit view; a saved list that differs is written through `onChanged`.
class ConfigListEditItem final : public tk::StatefulWidget {
 public:
  ConfigListEditItem(QString title, std::function<QList<QString>(StateWatches&, tk::BuildContext&)> listOf,
                     std::function<void(const QList<QString>&)> onChanged, int maxLength, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), title(std::move(title)), listOf(std::move(listOf)),
        onChanged(std::move(onChanged)), maxLength(maxLength) {}
  QString title;
  std::function<QList<QString>(StateWatches&, tk::BuildContext&)> listOf;
  std::function<void(const QList<QString>&)> onChanged;
  int maxLength;
  ListItemValidator itemValidator;
  std::function<std::optional<QString>(const QString&)> subtitleOf;  // an entry's second line
  std::optional<QString> description;
  std::optional<QString> summary;  // none: "None" or the item count
  tk::WidgetRef leading;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class ConfigListEditItemState final : public tk::State<ConfigListEditItem> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override;

 private:
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
};

}  // namespace ov
