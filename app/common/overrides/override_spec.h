#pragma once

// What one override section offers and the rules of its entries: the keys in display order,
// their defaults, labels, help texts and groups, and each key's field. Adding a key resets its
// value to the default, removing keys resets theirs too, and writing a value never touches the
// key set; a stored key the spec does not offer is kept and never shown.

#include <QList>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "app/common/null_status_illustration.h"
#include "app/common/editor/relaxed_yaml.h"
#include "app/common/editor/yaml_schema.h"
#include "app/common/overrides/override_target.h"

namespace tk {
class Widget;
class Element;
using BuildContext = Element;
}  // namespace tk

namespace ov {

class StateWatches;

using OverrideRow = std::shared_ptr<const tk::Widget>;
using OverrideText = std::function<QString(const AppLocalizations&)>;

// The control of one key; the kinds and their rows are in ui/override_fields.h.
template <class M>
class OverrideField {
 public:
  virtual ~OverrideField() = default;
  // The entry's row: `remove` leads it, `label` titles it.
  virtual OverrideRow build(std::shared_ptr<const OverrideModel<M>> model, OverrideRow remove,
                            OverrideText label) const = 0;
  // The model with this key's value taken from `defaults`.
  virtual M reset(const M& model, const M& defaults) const = 0;
};

template <class M, class V>
class ValueOverrideField : public OverrideField<M> {
 public:
  using Read = std::function<V(const M&)>;
  using Write = std::function<M(const M&, const V&)>;
  ValueOverrideField(Read read, Write write) : read(std::move(read)), write(std::move(write)) {}
  Read read;
  Write write;
  M reset(const M& model, const M& defaults) const override { return write(model, read(defaults)); }
};

template <OverrideKey K>
struct OverrideGroup {
  QString title;
  QList<K> keys;
  friend bool operator==(const OverrideGroup&, const OverrideGroup&) = default;
};

template <OverrideKey K, class M>
class OverrideSpec {
 public:
  using Key = K;
  using Model = M;
  using Record = OverrideRecord<K, M>;
  using Target = OverrideTarget<K, M>;

  virtual ~OverrideSpec() = default;
  virtual std::shared_ptr<const Target> target() const = 0;
  // The keys the page offers, in display order.
  virtual QList<K> values() const = 0;
  virtual const M& defaults() const = 0;
  virtual std::shared_ptr<const OverrideField<M>> fieldOf(K key) const = 0;
  virtual QString label(K key, const AppLocalizations& messages) const = 0;
  virtual QString title(const AppLocalizations& messages) const = 0;
  // The key's help text; null: none.
  virtual OverrideText description(K key) const = 0;
  virtual NullStatusIllustration illustration() const = 0;
  // The key's group title; "Options" by default.
  virtual QString sectionOf(K, const AppLocalizations& messages) const { return messages.options(); }
  // Extra footer lines of a group; may watch state through `watches`. None by default.
  virtual QList<QString> notesOf(StateWatches&, const tk::BuildContext&, const QList<K>&,
                                 const AppLocalizations&) const {
    return {};
  }

  // The keys grouped by `sectionOf`, groups in the order of their first key.
  QList<OverrideGroup<K>> sectionsOf(const AppLocalizations& messages, const QList<K>& keys) const {
    QList<OverrideGroup<K>> out;
    for (K key : keys) {
      const QString group = sectionOf(key, messages);
      auto it = std::find_if(out.begin(), out.end(), [&](const OverrideGroup<K>& g) { return g.title == group; });
      if (it == out.end())
        out.append({group, {key}});
      else
        it->keys.append(key);
    }
    return out;
  }
  // The keys' help texts, one per line; none when no key has one.
  std::optional<QString> footerOf(const QList<K>& keys, const AppLocalizations& messages) const {
    QList<QString> lines;
    for (K key : keys)
      if (const OverrideText text = description(key)) lines.append(text(messages));
    if (lines.isEmpty()) return std::nullopt;
    return lines.join(u'\n');
  }
  // The offered keys that are overridden, in `values` order; other stored keys are not shown.
  QList<K> shownKeys(const OrderedSet<K>& keys) const {
    QList<K> out;
    for (K key : values())
      if (keys.contains(key)) out.append(key);
    return out;
  }
  // The offered keys not yet overridden, in `values` order.
  QList<K> addableKeys(const OrderedSet<K>& keys) const {
    QList<K> out;
    for (K key : values())
      if (!keys.contains(key)) out.append(key);
    return out;
  }

  // Adding: the key appended and its value reset to the default, whatever the model held.
  Record withKey(const Record& record, K key) const {
    Record out{record.keys, fieldOf(key)->reset(record.model, defaults())};
    out.keys.insert(key);
    return out;
  }
  // Removing: each key, in the set's order, leaves the set and its value goes back to the
  // default.
  Record withoutKeys(const Record& record, const OrderedSet<K>& removed) const {
    Record out = record;
    for (K key : removed) {
      out.model = fieldOf(key)->reset(out.model, defaults());
      out.keys.remove(key);
    }
    return out;
  }

  void addKey(ProviderContainer& container, K key) const {
    target()->update(container, [this, key](const Record& r) { return withKey(r, key); });
  }
  void removeKeys(ProviderContainer& container, const OrderedSet<K>& removed) const {
    target()->update(container, [this, &removed](const Record& r) { return withoutKeys(r, removed); });
  }
};

// A section that can also be edited as YAML text.
template <OverrideKey K, class M>
class OverrideQuickEdit {
 public:
  using Record = OverrideRecord<K, M>;
  virtual ~OverrideQuickEdit() = default;
  // The YAML text of the overridden keys.
  virtual QString overrideYaml(const M& model, const OrderedSet<K>& keys) const = 0;
  // The record the text describes, laid over `model`; throws on text it cannot read.
  virtual Record applyOverrideYaml(const M& model, const QString& text) const = 0;
  virtual EditorSchema schema() const = 0;
};

// The record a quick edit stores, computed on the record current when the editor is left:
// the keys the edited text names (document order), then the current keys the opening text did
// not show; keys deleted from the text leave the set and go back to their defaults. Throws what
// reading the edited text throws (after one relaxed repair), before anything is stored.
template <OverrideKey K, class M>
OverrideRecord<K, M> quickEditMerge(const OverrideSpec<K, M>& spec, const OverrideQuickEdit<K, M>& quickEdit,
                                    const OverrideRecord<K, M>& current, const QString& openingText,
                                    const QString& editedText) {
  const OrderedSet<K> opening = quickEdit.applyOverrideYaml(current.model, openingText).keys;
  const OverrideRecord<K, M> parsed = readRelaxed(
      editedText, quickEdit.schema(), [&](const QString& text) { return quickEdit.applyOverrideYaml(current.model, text); });
  OrderedSet<K> keys = parsed.keys;
  for (K key : current.keys)
    if (!opening.contains(key)) keys.insert(key);
  OrderedSet<K> removed;
  for (K key : opening)
    if (!parsed.keys.contains(key)) removed.insert(key);
  return spec.withoutKeys(OverrideRecord<K, M>{keys, parsed.model}, removed);
}

}  // namespace ov
