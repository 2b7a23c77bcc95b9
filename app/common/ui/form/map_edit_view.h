#pragma once

// The map flavour of the edit page (a setting's map of texts, in the map's order; an entry's
// identity is its key) and the form sheet in which one pair is added or edited.

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

#include "app/common/input_entries.h"
#include "app/common/form/edit_view_logic.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/foundation/future.h"
#include "toolkit/text/text_editing.h"
#include "toolkit/widgets/component.h"

namespace ov {

// Opened as a page; closes with the pairs in their order (a QList<InputPair>) after Save, with
// nothing otherwise.
class MapEditView final : public tk::StatelessWidget {
 public:
  MapEditView(QString title, QList<InputPair> map, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), title(std::move(title)), map(std::move(map)) {}
  QString title;
  std::optional<QString> description;
  QList<InputPair> map;
  // None: the key, and the value under it.
  std::function<tk::WidgetRef(tk::BuildContext&, const InputPair&)> titleBuilder;
  std::function<tk::WidgetRef(tk::BuildContext&, const InputPair&)> subtitleBuilder;
  int keyMaxLength = 512;
  int valueMaxLength = 2048;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// The pair, or none when the sheet closes without Confirm.
tk::Future<std::optional<InputPair>> showMapEntryForm(tk::BuildContext& context, const std::optional<InputPair>& entry,
                                                      QSet<QString> takenKeys, int keyMaxLength, int valueMaxLength,
                                                      bool ignoreKeyCase = false);

class _MapEntryForm final : public tk::StatefulWidget {
 public:
  _MapEntryForm(std::optional<InputPair> entry, QSet<QString> takenKeys, int keyMaxLength, int valueMaxLength, bool ignoreKeyCase)
      : entry(std::move(entry)), takenKeys(std::move(takenKeys)), keyMaxLength(keyMaxLength), valueMaxLength(valueMaxLength),
        ignoreKeyCase(ignoreKeyCase) {}
  std::optional<InputPair> entry;
  QSet<QString> takenKeys;
  int keyMaxLength, valueMaxLength;
  bool ignoreKeyCase;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _MapEntryFormState final : public tk::State<_MapEntryForm> {
 public:
  void initState() override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  void handleSubmit();
  tk::TextEditingController& keyController() { return _key; }
  tk::TextEditingController& valueController() { return _value; }

 private:
  std::optional<MapEntryIssue> issue() const;
  tk::TextEditingController _key, _value;
  tk::FocusNode _valueFocus{QStringLiteral("MapEntryValue")};
  bool _submitted = false;
};

}  // namespace ov
