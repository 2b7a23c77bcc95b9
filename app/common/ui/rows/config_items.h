#pragma once

// Settings rows: a list row bound to one value of the app's state container through a selector,
// titled from the message table, writing a new value through the item's writer.

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/state_scope.h"
#include "app/common/ui/rows/list_item.h"
#include "app/providers/global_state.h"
#include "toolkit/widgets/text.h"

#include <functional>
#include <optional>

namespace ov {

template <class T>
class _ConfigItem : public tk::StatefulWidget {
 public:
  // Reads the value, subscribing the row to it.
  using Selector = std::function<T(StateWatches&, const tk::BuildContext&)>;
  using Writer = std::function<void(ProviderContainer&, const T&)>;
  _ConfigItem(Selector selector, std::function<QString(const AppLocalizations&)> label, Writer writer)
      : selector(std::move(selector)), label(std::move(label)), writer(std::move(writer)) {}
  Selector selector;
  std::function<QString(const AppLocalizations&)> label;
  Writer writer;
  tk::WidgetRef leading;
  std::optional<double> minTileHeight;

  virtual tk::WidgetRef buildItem(StateWatches& watches, const tk::BuildContext& context, const AppLocalizations& messages,
                                  const T& value) const = 0;
  std::unique_ptr<tk::StateBase> createState() const override;

 protected:
  // Into the container of the row's context, taken when the row was built.
  void write(ProviderContainer& container, const T& value) const { writer(container, value); }
  tk::WidgetRef titleOf(const AppLocalizations& messages) const { return tk::make<tk::Text>(label(messages)); }
};

template <class T>
class _ConfigItemState final : public tk::State<_ConfigItem<T>> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    const _ConfigItem<T>& item = this->widget();
    const T value = item.selector(_watches, context);
    return item.buildItem(_watches, context, AppLocalizations::of(context), value);
  }

 private:
  StateWatches _watches{this};
};

template <class T>
std::unique_ptr<tk::StateBase> _ConfigItem<T>::createState() const {
  return std::make_unique<_ConfigItemState<T>>();
}

class ConfigToggleItem final : public _ConfigItem<bool> {
 public:
  using _ConfigItem<bool>::_ConfigItem;
  tk::WidgetRef buildItem(StateWatches&, const tk::BuildContext&, const AppLocalizations& messages, const bool& value) const override;
};

template <class T>
class ConfigOptionsItem final : public _ConfigItem<T> {
 public:
  ConfigOptionsItem(typename _ConfigItem<T>::Selector selector, std::function<QString(const AppLocalizations&)> label,
                    typename _ConfigItem<T>::Writer writer, std::vector<T> options, std::function<QString(const T&)> textOf)
      : _ConfigItem<T>(std::move(selector), std::move(label), std::move(writer)), options(std::move(options)),
        textOf(std::move(textOf)) {}
  std::vector<T> options;
  std::function<QString(const T&)> textOf;
  // While set, only options that pass the predicate are offered, and the current value always is.
  std::function<std::function<bool(const T&)>(StateWatches&, const tk::BuildContext&)> optionFilter;
  // While set, a line under the title that says what the choice does.
  std::function<QString(const AppLocalizations&)> note;

  // The options offered for `value` under `filter` (none: all of them), in order.
  std::vector<T> offered(const T& value, const std::function<bool(const T&)>& filter) const {
    if (!filter) return options;
    std::vector<T> out;
    for (const T& o : options)
      if (o == value || filter(o)) out.push_back(o);
    return out;
  }

  tk::WidgetRef buildItem(StateWatches& watches, const tk::BuildContext& context, const AppLocalizations& messages,
                          const T& value) const override {
    const std::function<bool(const T&)> filter = optionFilter ? optionFilter(watches, context) : nullptr;
    auto self = std::static_pointer_cast<const ConfigOptionsItem<T>>(this->shared_from_this());
    ProviderContainer* container = &StateScope::containerOf(context);
    auto row = ListItem::options<T>([self, container](const T& chosen) { self->write(*container, chosen); }, offered(value, filter), textOf,
                                    this->titleOf(messages), value);
    row->leading = this->leading;
    row->minTileHeight = this->minTileHeight;
    if (note) row->subtitle = tk::make<tk::Text>(note(messages));
    return row;
  }
};

class ConfigTextItem final : public _ConfigItem<QString> {
 public:
  using Validator = std::function<std::optional<QString>(const std::optional<QString>&, const AppLocalizations&)>;
  using _ConfigItem<QString>::_ConfigItem;
  int maxLength = 0;  // characters; 0: no limit
  std::optional<tk::TextInputType> keyboardType;  // of the dialog's field; none: a URL
  Validator validator;
  // Returns none to keep the input as it is.
  std::function<std::optional<QString>(const QString&)> normalizer;
  bool allowEmpty = false;
  // A secret the user can read back: the row shows a mask while one is set, and the input hides it.
  bool secret = false;

  std::optional<QString> _normalize(const std::optional<QString>& text) const;
  // The dialog's check of an entered text.
  std::optional<QString> validate(const QString& text, const AppLocalizations& messages) const;
  // The value to write for the dialog's result, none when nothing is written.
  std::optional<QString> changeFor(const std::optional<QString>& result, const QString& current) const;

  tk::WidgetRef buildItem(StateWatches&, const tk::BuildContext&, const AppLocalizations& messages, const QString& value) const override;
};

// What a secret row shows for its value: the same for every secret, so it tells nothing of its length.
const QString& secretMask();

// Trims blanks at both ends: the normaliser of address and port fields.
std::optional<QString> trimmedText(const QString& text);

}  // namespace ov
