/*
 * Pairs a read and a write on a model with a `build` that returns the finished row. The read runs
 * through `selectModel` inside the row's watch callback. The write goes out through `modelWriter`,
 * or straight through `updateModel` where text has to be parsed or the container is found from a
 * context. The classes here add only limits, options, checks and texts, not a current value, so
 * the value on screen comes from the model.
 */
#pragma once

// The general kinds of override fields and their rows: a switch, a text, a number, a choice
// among options and a list of texts. Each row watches its one value, writes through the
// section's model writer (never touching the key set) and leads with the entry's remove button.

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/common/ui/rows/config_items.h"
#include "app/common/ui/form/list_edit_view.h"
#include "app/common/overrides/override_checks.h"
#include "app/common/overrides/override_spec.h"
#include "app/common/ui/overrides/override_watch.h"
#include "app/common/ui/state_scope.h"
#include "toolkit/widgets/basic.h"

namespace ov {

template <class M>
class ToggleOverrideField final : public ValueOverrideField<M, bool> {
 public:
  using ValueOverrideField<M, bool>::ValueOverrideField;

  OverrideRow build(std::shared_ptr<const OverrideModel<M>> model, OverrideRow remove,
                    OverrideText label) const override {
    // `read` is copied into the watch callback because the row runs it after this call has
    // returned; capturing `this` instead would tie the row to the lifetime of the field object.
    auto item = tk::make<ConfigToggleItem>(
        [model, read = this->read](StateWatches& w, const tk::BuildContext& c) { return selectModel(w, c, model, read); },
        std::move(label), modelWriter<M, bool>(model, this->write));
    item->leading = std::move(remove);
    return item;
  }
};

template <class M>
class TextOverrideField final : public ValueOverrideField<M, QString> {
 public:
  TextOverrideField(typename ValueOverrideField<M, QString>::Read read, typename ValueOverrideField<M, QString>::Write write,
                    int maxLength, ConfigTextItem::Validator validator = {}, bool allowEmpty = false)
      : ValueOverrideField<M, QString>(std::move(read), std::move(write)), maxLength(maxLength),
        validator(std::move(validator)), allowEmpty(allowEmpty) {}
  int maxLength;  // characters
  ConfigTextItem::Validator validator;
  bool allowEmpty;

  OverrideRow build(std::shared_ptr<const OverrideModel<M>> model, OverrideRow remove,
                    OverrideText label) const override {
    auto item = tk::make<ConfigTextItem>(
        [model, read = this->read](StateWatches& w, const tk::BuildContext& c) { return selectModel(w, c, model, read); },
        std::move(label), modelWriter<M, QString>(model, this->write));
    // The field checks nothing itself: length, validity and the rule for empty text are left to
    // the row.
    item->maxLength = maxLength;
    item->validator = validator;
    item->normalizer = trimmedText;
    item->allowEmpty = allowEmpty;
    item->leading = std::move(remove);
    return item;
  }
};

// Edits a number in a text row: the read turns it into decimal text and the writer parses it back.
// A model value of 7890 is shown as "7890", and an edit to " 7891 " is stored as 7891.
template <class M>
class NumberOverrideField final : public ValueOverrideField<M, qint64> {
 public:
  // A wider range may need a larger `maxLength` too: ten characters hold 9999999999 at most, and a
  // minus sign takes one of them.
  NumberOverrideField(typename ValueOverrideField<M, qint64>::Read read, typename ValueOverrideField<M, qint64>::Write write,
                      qint64 min = 0, qint64 max = kOverrideNumberMax, int maxLength = 10)
      : ValueOverrideField<M, qint64>(std::move(read), std::move(write)), min(min), max(max), maxLength(maxLength) {}
  qint64 min;
  qint64 max;  // both inclusive
  int maxLength;  // characters

  OverrideRow build(std::shared_ptr<const OverrideModel<M>> model, OverrideRow remove,
                    OverrideText label) const override {
    auto read = this->read;
    auto write = this->write;
    // The label is copied into the row, not moved as in the toggle and text fields, because the
    // validator below uses it as well.
    auto item = tk::make<ConfigTextItem>(
        [model, read](StateWatches& w, const tk::BuildContext& c) {
          return selectModel(w, c, model, [read](const M& m) { return QString::number(read(m)); });
        },
        label,
        // Reached only with text that passed the check.
        [model, write](ProviderContainer& container, const QString& text) {
          // `toLongLong` reports text that is not a 64-bit integer, such as "12a" or an empty one,
          // through `ok`. The model is then left alone instead of being set to 0.
          bool ok = false;
          const qint64 value = text.trimmed().toLongLong(&ok);
          // The lambda holds `write` and `value` by reference, which relies on `updateModel`
          // running it before it returns.
          if (ok) model->updateModel(container, [&](const M& m) { return write(m, value); });
        });
    item->maxLength = maxLength;
    item->keyboardType = tk::TextInputType::number;
    item->normalizer = trimmedText;
    // The range is compared here and not in the writer, which only parses. The label goes along so
    // that the issue can name the field.
    item->validator = [label, min = min, max = max](const std::optional<QString>& text, const AppLocalizations& messages) {
      return overrideNumberIssue(text, label(messages), min, max, messages);
    };
    item->leading = std::move(remove);
    return item;
  }
};

// The options are fixed when the field is made, and the filter narrows them later in two steps: an
// outer call that may watch state, and the test it returns, which is asked about single options.
template <class M, class T>
class OptionsOverrideField final : public ValueOverrideField<M, T> {
 public:
  using OptionFilter = std::function<std::function<bool(const T&)>(StateWatches&, const tk::BuildContext&)>;
  OptionsOverrideField(typename ValueOverrideField<M, T>::Read read, typename ValueOverrideField<M, T>::Write write,
                       std::vector<T> options, std::function<QString(const T&)> nameOf = overrideOptionName<T>,
                       OptionFilter optionFilter = {})
      : ValueOverrideField<M, T>(std::move(read), std::move(write)), options(std::move(options)),
        nameOf(std::move(nameOf)), optionFilter(std::move(optionFilter)) {}
  std::vector<T> options;
  std::function<QString(const T&)> nameOf;
  OptionFilter optionFilter;  // null: every option is offered

  OverrideRow build(std::shared_ptr<const OverrideModel<M>> model, OverrideRow remove,
                    OverrideText label) const override {
    // `options` and `nameOf` are copied, not moved, as the field keeps them for the next row it
    // builds.
    auto item = tk::make<ConfigOptionsItem<T>>(
        [model, read = this->read](StateWatches& w, const tk::BuildContext& c) { return selectModel(w, c, model, read); },
        std::move(label), modelWriter<M, T>(model, this->write), options, nameOf);
    item->optionFilter = optionFilter;
    item->leading = std::move(remove);
    return item;
  }
};

template <class M>
class ListOverrideField final : public ValueOverrideField<M, QList<QString>> {
 public:
  using ItemValidator = std::function<std::optional<QString>(const QString&, const AppLocalizations&)>;
  ListOverrideField(typename ValueOverrideField<M, QList<QString>>::Read read,
                    typename ValueOverrideField<M, QList<QString>>::Write write, int maxLength,
                    ItemValidator itemValidator = {}, OverrideText description = {})
      : ValueOverrideField<M, QList<QString>>(std::move(read), std::move(write)), maxLength(maxLength),
        itemValidator(std::move(itemValidator)), description(std::move(description)) {}
  int maxLength;  // characters of one item
  ItemValidator itemValidator;
  OverrideText description;  // the list editor's explanation

  OverrideRow build(std::shared_ptr<const OverrideModel<M>> model, OverrideRow remove,
                    OverrideText label) const override {
    // The title, the description and the writer need the messages and the container, which take a
    // context that `build` does not get, so a Builder puts the item together later. It may run
    // more than once; `remove` is therefore copied into the item rather than moved, or a second
    // run would find it empty.
    return tk::make<tk::Builder>([model, remove, label, read = this->read, write = this->write,
                                  maxLength = maxLength, itemValidator = itemValidator,
                                  description = description](tk::BuildContext& context) -> tk::WidgetRef {
      const AppLocalizations messages = AppLocalizations::of(context);
      auto item = tk::make<ConfigListEditItem>(
          label(messages),
          [model, read](StateWatches& w, tk::BuildContext& c) { return selectModel(w, c, model, read); },
          [container = &StateScope::containerOf(context), model, write](const QList<QString>& items) {
            // The whole edited list is written in one step, onto the model that `updateModel`
            // hands in rather than one captured when the row was built.
            model->updateModel(*container, [&](const M& m) { return write(m, items); });
          },
          maxLength);
      // The wrapper is set only around a real validator: wrapping an empty function would throw at
      // the first check. The description is tested before its call for the same reason.
      if (itemValidator) {
        item->itemValidator = [itemValidator, messages](const QString& text) { return itemValidator(text, messages); };
      }
      if (description) item->description = description(messages);
      item->leading = remove;
      return item;
    });
  }
};

}  // namespace ov
