#pragma once

// The sheet around an editor of a field-by-field profile's record. The record lives as a working
// copy in a provider overridden for the sheet alone; the sheet remembers the copy as it was
// when it opened, and every attempt to leave asks what to do with changes. Editors register
// their save action with `NestedFormSheet::bindSave`.

#include <QList>

#include <functional>
#include <memory>
#include <optional>

#include "app/providers/state/container.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/foundation/future.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/widgets/component.h"

namespace ov {

// The questions leaving a sheet may ask: true for "Confirm", false for "Cancel", none when
// dismissed. Empty members ask through the dialogs service.
struct NestedFormSheetQuestions {
  std::function<tk::Future<std::optional<bool>>()> confirmExitWindow;  // "Are you sure you want to exit …?"
  std::function<tk::Future<std::optional<bool>>()> saveChanges;        // "Save the changes?"
};

using NestedFormSave = std::function<tk::Future<tk::Unit>()>;

class NestedFormSheet final : public tk::StatefulWidget {
 public:
  // Reads the working copy once when the sheet state is created and gives the test of whether
  // it has changed since (by the record's operator==).
  using Snapshot = std::function<std::function<bool()>(ProviderContainer&)>;

  NestedFormSheet(Snapshot snapshot, tk::RoutePageBuilder builder, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), snapshot(std::move(snapshot)), builder(std::move(builder)) {}
  Snapshot snapshot;
  tk::RoutePageBuilder builder;  // the sheet's first page
  NestedFormSheetQuestions questions;
  std::unique_ptr<tk::StateBase> createState() const override;

  // The snapshot of a working copy that `read` gives.
  template <class T>
  static Snapshot reading(std::function<T(ProviderContainer&)> read) {
    return [read](ProviderContainer& container) -> std::function<bool()> {
      auto origin = std::make_shared<const T>(read(container));
      return [read, origin, &container] { return !(read(container) == *origin); };
    };
  }

  // Makes `save` the save action of the nearest enclosing sheet, replacing an earlier one;
  // nothing outside a sheet.
  static void bindSave(tk::BuildContext& context, NestedFormSave save);
};

class NestedFormSheetState final : public tk::State<NestedFormSheet> {
 public:
  void initState() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  // Leaving by dismissal (a tap on the barrier, the close button), with whether pages are pushed
  // inside the sheet; also the back request on the first page (no pages pushed). A second call
  // while the first waits for an answer does nothing.
  tk::Future<tk::Unit> handleDismiss(bool pagesPushed);
  bool busy() const { return _busy; }
  bool changed() const { return _changed && _changed(); }

 private:
  friend class NestedFormSheet;
  tk::Future<tk::Unit> handleExit();
  void close();
  tk::Future<std::optional<bool>> ask(const std::function<tk::Future<std::optional<bool>>()>& question, bool save);

  std::function<bool()> _changed;
  NestedFormSave _save;
  bool _busy = false;
  tavik::ViewGuard _guard{this};
};

// Opens the sheet: a form sheet with a transparent background resting at 0.5625 and 0.9 of
// the height, whose content is a state scope with `overrides` (seeding the working copy) holding
// the sheet, under the profile id when one is given. Completes when the sheet is closed.
tk::Future<tk::RouteResult> showNestedFormSheetAny(tk::BuildContext& context, NestedFormSheet::Snapshot snapshot,
                                                   tk::RoutePageBuilder builder, QList<StateOverride> overrides,
                                                   std::optional<qint64> profileId = std::nullopt,
                                                   NestedFormSheetQuestions questions = {});

template <class T>
tk::Future<tk::RouteResult> showNestedFormSheet(tk::BuildContext& context, std::function<T(ProviderContainer&)> read,
                                                tk::RoutePageBuilder builder, QList<StateOverride> overrides,
                                                std::optional<qint64> profileId = std::nullopt) {
  return showNestedFormSheetAny(context, NestedFormSheet::reading<T>(std::move(read)), std::move(builder),
                                std::move(overrides), profileId);
}

}  // namespace ov
