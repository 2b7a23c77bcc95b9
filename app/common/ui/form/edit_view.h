#pragma once

// The page on which a setting's list or map is edited as a private copy: entries are added,
// edited, deleted, reordered and quick-edited; nothing is stored until Save, and leaving with
// changes asks first. `EditView` is the page both flavours share (list: entries are texts;
// map: key/value pairs), told by an `EditViewFlavour` how to treat its entries.

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/foundation/future.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/widgets/component.h"

namespace ov {

template <class E>
struct EditViewFlavour {
  std::function<QString(const E&)> idOf;
  std::function<tk::WidgetRef(tk::BuildContext&, const E&)> titleOf;
  std::function<tk::WidgetRef(tk::BuildContext&, const E&)> subtitleOf;  // none: no second line
  // Asks for a new entry (none: `entries`' first flavour) or an edit of `edited`.
  std::function<tk::Future<std::optional<E>>(tk::BuildContext&, const QList<E>& entries, const std::optional<E>& edited)> ask;
  // The entries after `edited` came back as `result`.
  std::function<QList<E>(const QList<E>& entries, const E& edited, const E& result)> replace;
  // Opens quick edit as text; `apply` takes the entries it saves.
  std::function<void(tk::BuildContext&, const QList<E>& entries, std::function<void(QList<E>)> apply)> quickEdit;
  // What the page closes with after Save.
  std::function<tk::RouteResult(const QList<E>&)> resultOf;
};

template <class E>
class EditViewState;

template <class E>
class EditView final : public tk::StatefulWidget {
 public:
  EditView(QString title, QList<E> entries, EditViewFlavour<E> flavour, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), title(std::move(title)), entries(std::move(entries)), flavour(std::move(flavour)) {}
  QString title;  // also the noun of the delete question
  std::optional<QString> description;
  QList<E> entries;
  EditViewFlavour<E> flavour;
  std::unique_ptr<tk::StateBase> createState() const override { return std::make_unique<EditViewState<E>>(); }
};

template <class E>
class EditViewState final : public tk::State<EditView<E>> {
 public:
  void initState() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  const QList<E>& entries() const { return _entries; }
  const QSet<QString>& selection() const { return _selection; }
  bool changed() const;
  void handleSelected(const E& entry);
  void handleSelectAll();
  void handleDelete();
  void handleReorder(int from, int to);
  void handleAdd();
  void handleEdit(const E& entry);
  void handleQuickEdit();
  void handleReset();
  void handleSave();
  // The back request: clears a selection, asks about changes, or lets the page go.
  tk::Future<bool> handleBack();

 private:
  tk::WidgetRef buildEntry(tk::BuildContext& context, const E& entry, int index, int count);
  QList<E> _initialEntries;
  QList<E> _entries;
  QSet<QString> _selection;
  tavik::ViewGuard _guard{this};
};

}  // namespace ov

#include "app/common/ui/form/edit_view_impl.h"
