/*
 * Lets views that know only `int` keys drive specs typed by key and model. The views hold the
 * abstract class; the template below implements it for one pair of types, casting keys on the way
 * in and out and passing the calls on to the spec and its target. It keeps no record of its own,
 * so a read or watch goes to the target's current state. The two `overrideViewSpec` overloads wrap
 * a typed spec, so a view's constructor can take a concrete spec class directly.
 */
#pragma once

// A spec as the override views see it: keys as their positions in the key enumeration, and
// the few typed steps (watching the key set, building an entry's row, adding, removing, the
// quick edit) done by the typed spec behind it. The views themselves are not templates.

#include <QList>
#include <QString>

#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>

#include "app/common/ui/state_scope.h"
#include "app/common/overrides/override_spec.h"
#include "app/common/ui/overrides/override_watch.h"
#include "app/providers/custom_profile_state.h"
#include "toolkit/widgets/framework.h"

namespace ov {

struct OverrideKeyGroup {
  QString title;
  QList<int> keys;  // positions in the key enumeration
};

class OverrideViewSpec {
 public:
  virtual ~OverrideViewSpec() = default;
  virtual QString title(const AppLocalizations& messages) const = 0;
  virtual NullStatusIllustration illustration() const = 0;
  // The target's texts.
  virtual QString description(const AppLocalizations& messages) const = 0;
  virtual QString entries(const AppLocalizations& messages) const = 0;
  virtual QString addEntry(const AppLocalizations& messages) const = 0;
  // The views compare the number of shown keys with this to decide whether an add control is
  // offered or enabled.
  virtual qsizetype valueCount() const = 0;
  // The offered keys that are overridden, in display order; the view rebuilds when they change.
  virtual QList<int> selectShownKeys(StateWatches& watches, const tk::BuildContext& context) const = 0;
  // The offered keys not yet overridden, read once.
  virtual QList<int> readAddableKeys(ProviderContainer& container) const = 0;
  // The section's issues, watched; none when the target has none.
  virtual std::optional<QList<CustomIssue>> selectIssues(StateWatches& watches, const tk::BuildContext& context) const = 0;
  virtual QList<OverrideKeyGroup> sectionsOf(const AppLocalizations& messages, const QList<int>& keys) const = 0;
  virtual std::optional<QString> footerOf(const QList<int>& keys, const AppLocalizations& messages) const = 0;
  virtual QList<QString> notesOf(StateWatches& watches, const tk::BuildContext& context, const QList<int>& keys,
                                 const AppLocalizations& messages) const = 0;
  virtual QString label(int key, const AppLocalizations& messages) const = 0;
  virtual std::optional<QString> keyDescription(int key, const AppLocalizations& messages) const = 0;
  virtual tk::WidgetRef entryRow(int key, tk::WidgetRef remove) const = 0;
  virtual void add(ProviderContainer& container, int key) const = 0;
  virtual void remove(ProviderContainer& container, int key) const = 0;

  // Must be true before `readQuickEditText` or `applyQuickEdit` is called, as both use the quick
  // edit without testing for it. `schema` can be asked either way.
  virtual bool hasQuickEdit() const = 0;
  virtual EditorSchema schema() const = 0;
  // The opening text of a quick edit: the YAML of the overridden keys.
  virtual QString readQuickEditText(ProviderContainer& container) const = 0;
  // Stores the merge of the edited text; throws, storing nothing, when it cannot be read.
  virtual void applyQuickEdit(ProviderContainer& container, const QString& opening, const QString& edited) const = 0;
};

// The casts from `int` to the key type check nothing, so a key passed in has to be one that this
// adapter gave out or another valid value of the enumeration.
template <OverrideKey K, class M>
class OverrideViewSpecOf final : public OverrideViewSpec {
 public:
  // The cast finds out once whether the concrete spec also implements the quick edit, and yields
  // null if not. It reads `_spec`, which is already set because it is declared before
  // `_quickEdit`; swapping the two members would read it before its construction.
  explicit OverrideViewSpecOf(std::shared_ptr<const OverrideSpec<K, M>> spec)
      : _spec(std::move(spec)), _quickEdit(dynamic_cast<const OverrideQuickEdit<K, M>*>(_spec.get())) {}

  QString title(const AppLocalizations& messages) const override { return _spec->title(messages); }
  NullStatusIllustration illustration() const override { return _spec->illustration(); }
  QString description(const AppLocalizations& messages) const override { return _spec->target()->description(messages); }
  QString entries(const AppLocalizations& messages) const override { return _spec->target()->entries(messages); }
  QString addEntry(const AppLocalizations& messages) const override { return _spec->target()->addEntry(messages); }
  qsizetype valueCount() const override { return _spec->values().size(); }

  // The selector reduces the record to the shown positions, so an edit that changes only a value
  // in the model gives the same list as before. It captures the spec by value, since it may be
  // kept longer than this call.
  QList<int> selectShownKeys(StateWatches& watches, const tk::BuildContext& context) const override {
    return selectRecord(watches, context, _spec->target(),
                        [spec = _spec](const OverrideRecord<K, M>& r) { return positions(spec->shownKeys(r.keys)); });
  }
  QList<int> readAddableKeys(ProviderContainer& container) const override {
    return positions(_spec->addableKeys(_spec->target()->read(container).keys));
  }
  std::optional<QList<CustomIssue>> selectIssues(StateWatches& watches, const tk::BuildContext& context) const override {
    const auto target = _spec->target();
    const auto issues = target->issues();
    const std::optional<qint64> id = target->profileId();
    // Issues need both a selector and a profile to look them up for. With either missing, no
    // provider is watched and the caller gets no value.
    if (!issues || !id) return std::nullopt;
    return watches.select(context, customProfileIssuesProvider(*id), issues);
  }
  QList<OverrideKeyGroup> sectionsOf(const AppLocalizations& messages, const QList<int>& keys) const override {
    QList<OverrideKeyGroup> out;
    for (const OverrideGroup<K>& g : _spec->sectionsOf(messages, typed(keys))) out.append({g.title, positions(g.keys)});
    return out;
  }
  std::optional<QString> footerOf(const QList<int>& keys, const AppLocalizations& messages) const override {
    return _spec->footerOf(typed(keys), messages);
  }
  QList<QString> notesOf(StateWatches& watches, const tk::BuildContext& context, const QList<int>& keys,
                         const AppLocalizations& messages) const override {
    return _spec->notesOf(watches, context, typed(keys), messages);
  }
  QString label(int key, const AppLocalizations& messages) const override { return _spec->label(K(key), messages); }
  std::optional<QString> keyDescription(int key, const AppLocalizations& messages) const override {
    // A key may have no help text; the function is then unset, and it is called only after this
    // test.
    if (const OverrideText text = _spec->description(K(key))) return text(messages);
    return std::nullopt;
  }
  tk::WidgetRef entryRow(int key, tk::WidgetRef remove) const override {
    // The label goes in as a function of the messages, not as text, because no messages are at
    // hand here and the row can resolve it once it has a context.
    return _spec->fieldOf(K(key))->build(_spec->target(), std::move(remove),
                                         [spec = _spec, key](const AppLocalizations& m) { return spec->label(K(key), m); });
  }
  void add(ProviderContainer& container, int key) const override { _spec->addKey(container, K(key)); }
  void remove(ProviderContainer& container, int key) const override { _spec->removeKeys(container, {K(key)}); }

  bool hasQuickEdit() const override { return _quickEdit != nullptr; }
  EditorSchema schema() const override { return _quickEdit ? _quickEdit->schema() : EditorSchema::config; }
  QString readQuickEditText(ProviderContainer& container) const override {
    // The model and the key set come from one read, so the YAML is made from a matching pair.
    const OverrideRecord<K, M> record = _spec->target()->read(container);
    return _quickEdit->overrideYaml(record.model, record.keys);
  }
  void applyQuickEdit(ProviderContainer& container, const QString& opening, const QString& edited) const override {
    // The merge runs inside the update, on the record handed in there and not on the one the
    // opening text was made from, so changes stored while the editor was open are in front of it.
    // If it throws, there is no new record to store.
    _spec->target()->update(container, [&](const OverrideRecord<K, M>& current) {
      return quickEditMerge<K, M>(*_spec, *_quickEdit, current, opening, edited);
    });
  }

 private:
  // The number is the enumerator's value, not its index in the list: keys with the values 4 and 1
  // give {4, 1}, in the same order, and `typed` turns them back into the same keys.
  static QList<int> positions(const QList<K>& keys) {
    QList<int> out;
    out.reserve(keys.size());
    for (K key : keys) out.append(static_cast<int>(key));
    return out;
  }
  static QList<K> typed(const QList<int>& keys) {
    QList<K> out;
    out.reserve(keys.size());
    for (int key : keys) out.append(K(key));
    return out;
  }

  // Owns the object that `_quickEdit` points to, which is why a plain pointer is enough there.
  std::shared_ptr<const OverrideSpec<K, M>> _spec;
  const OverrideQuickEdit<K, M>* _quickEdit;  // the same object as _spec, or null
};

template <OverrideKey K, class M>
std::shared_ptr<const OverrideViewSpec> overrideViewSpec(std::shared_ptr<const OverrideSpec<K, M>> spec) {
  return std::make_shared<OverrideViewSpecOf<K, M>>(std::move(spec));
}

// A typed spec of any section, the concrete spec classes included.
template <class S>
concept TypedOverrideSpec = std::derived_from<std::remove_const_t<S>, OverrideSpec<typename S::Key, typename S::Model>>;

// Takes a pointer to a concrete spec class, const or not. Template deduction does not apply the
// conversion from a derived `shared_ptr` to one of its base, so the overload above would not match
// such an argument by itself.
template <TypedOverrideSpec S>
std::shared_ptr<const OverrideViewSpec> overrideViewSpec(std::shared_ptr<S> spec) {
  using Base = const OverrideSpec<typename S::Key, typename S::Model>;
  // The two explicit type arguments select the overload above, since this one has a single type
  // parameter; the call therefore does not come back here.
  return overrideViewSpec<typename S::Key, typename S::Model>(std::shared_ptr<Base>(std::move(spec)));
}

}  // namespace ov
