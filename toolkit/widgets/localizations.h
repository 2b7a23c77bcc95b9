#pragma once
#include "toolkit/widgets/inherited.h"

#include <QList>
#include <QString>

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace tk {

// A locale the localization scopes can hold: language, script and region codes as text,
// compared whole. The program brings its own locale type.
template <class L>
concept LocaleValue = std::equality_comparable<L> && requires(const L& l) {
  { l.languageCode } -> std::convertible_to<QString>;
  { l.scriptCode } -> std::convertible_to<QString>;
  { l.countryCode } -> std::convertible_to<QString>;
};

// Loads one type of localized resources (a message table, the words of a control set) for a
// locale. A load completes at once.
template <LocaleValue L>
class LocalizationsDelegate {
 public:
  virtual ~LocalizationsDelegate() = default;
  // The type of what `load` gives; the resources are looked up by it.
  virtual std::type_index type() const = 0;
  virtual bool isSupported(const L& locale) const = 0;
  virtual std::shared_ptr<const void> load(const L& locale) const = 0;
  // Whether a scope given this delegate in place of `old` (of the same type) loads again even
  // though its locale stayed.
  virtual bool shouldReload(const LocalizationsDelegate& old) const = 0;
};

// A delegate of resources of type T made of functions; without `shouldReload` it never asks to
// reload.
template <LocaleValue L, class T>
class FunctionLocalizationsDelegate final : public LocalizationsDelegate<L> {
 public:
  FunctionLocalizationsDelegate(std::function<bool(const L&)> isSupported, std::function<T(const L&)> load,
                                std::function<bool()> shouldReload = {})
      : _isSupported(std::move(isSupported)), _load(std::move(load)), _shouldReload(std::move(shouldReload)) {}
  std::type_index type() const override { return typeid(T); }
  bool isSupported(const L& locale) const override { return _isSupported(locale); }
  std::shared_ptr<const void> load(const L& locale) const override { return std::make_shared<const T>(_load(locale)); }
  bool shouldReload(const LocalizationsDelegate<L>&) const override { return _shouldReload && _shouldReload(); }

 private:
  std::function<bool(const L&)> _isSupported;
  std::function<T(const L&)> _load;
  std::function<bool()> _shouldReload;
};

// The locale a subtree shows and the resources its delegates loaded for it. Dependants (views
// that looked up the locale or a resource) rebuild when the locale changes, or when a delegate
// asks to reload; otherwise a rebuild of the scope keeps the loaded resources. A delegate that
// does not support the locale contributes nothing; of two delegates of one type the first that
// supports the locale wins.
template <LocaleValue L>
class Localizations final : public StatefulWidget {
 public:
  using Delegates = std::vector<std::shared_ptr<const LocalizationsDelegate<L>>>;

  Localizations(L locale, Delegates delegates, WidgetRef child, KeyRef key = nullptr)
      : StatefulWidget(std::move(key)), locale(std::move(locale)), delegates(std::move(delegates)), child(std::move(child)) {}
  L locale;
  Delegates delegates;
  WidgetRef child;
  std::unique_ptr<StateBase> createState() const override;

  // The nearest scope's locale, none outside any scope (registers a dependency).
  static std::optional<L> maybeLocaleOf(BuildContext& context);
  // The same; a view outside every scope is a programming error (std::logic_error).
  static L localeOf(BuildContext& context);
  // The nearest scope's resources of type T (registers a dependency); null outside any scope
  // or when no delegate of T supports its locale.
  template <class T>
  static const T* of(BuildContext& context);

 private:
  struct Loaded {
    L locale;
    std::unordered_map<std::type_index, std::shared_ptr<const void>> resources;
  };
  class Scope;
  class ScopeState;
  static const Scope* scopeOf(BuildContext& context) { return context.dependOnInheritedWidgetOfExactType<Scope>(); }
};

// What a loaded scope hands down: replaced as a whole on every load, so a new value is a change.
template <LocaleValue L>
class Localizations<L>::Scope final : public InheritedWidget {
 public:
  Scope(std::shared_ptr<const Loaded> loaded, WidgetRef child) : InheritedWidget(std::move(child)), loaded(std::move(loaded)) {}
  std::shared_ptr<const Loaded> loaded;
  bool updateShouldNotify(const InheritedWidget& old) const override { return static_cast<const Scope&>(old).loaded != loaded; }
};

template <LocaleValue L>
class Localizations<L>::ScopeState final : public State<Localizations<L>> {
 public:
  void initState() override { load(); }
  void didUpdateWidget(const Widget& oldWidget) override {
    if (mustReload(static_cast<const Localizations&>(oldWidget))) load();
  }
  WidgetRef build(BuildContext&) override { return make<Scope>(_loaded, this->widget().child); }

 private:
  bool mustReload(const Localizations& old) const {
    const auto& now = this->widget();
    if (!(now.locale == old.locale) || now.delegates.size() != old.delegates.size()) return true;
    for (size_t i = 0; i < now.delegates.size(); ++i) {
      if (now.delegates[i]->type() != old.delegates[i]->type()) return true;
      if (now.delegates[i]->shouldReload(*old.delegates[i])) return true;
    }
    return false;
  }
  void load() {
    auto loaded = std::make_shared<Loaded>();
    loaded->locale = this->widget().locale;
    for (const auto& delegate : this->widget().delegates) {
      if (loaded->resources.contains(delegate->type()) || !delegate->isSupported(loaded->locale)) continue;
      loaded->resources.emplace(delegate->type(), delegate->load(loaded->locale));
    }
    _loaded = std::move(loaded);
  }
  std::shared_ptr<const Loaded> _loaded;
};

template <LocaleValue L>
std::unique_ptr<StateBase> Localizations<L>::createState() const {
  return std::make_unique<ScopeState>();
}

template <LocaleValue L>
std::optional<L> Localizations<L>::maybeLocaleOf(BuildContext& context) {
  const Scope* scope = scopeOf(context);
  if (!scope) return std::nullopt;
  return scope->loaded->locale;
}

template <LocaleValue L>
L Localizations<L>::localeOf(BuildContext& context) {
  const Scope* scope = scopeOf(context);
  if (!scope) throw std::logic_error("Localizations.localeOf: no localization scope above this view");
  return scope->loaded->locale;
}

template <LocaleValue L>
template <class T>
const T* Localizations<L>::of(BuildContext& context) {
  const Scope* scope = scopeOf(context);
  if (!scope) return nullptr;
  const auto it = scope->loaded->resources.find(typeid(T));
  return it == scope->loaded->resources.end() ? nullptr : static_cast<const T*>(it->second.get());
}

// The supported locale for a user who prefers `preferred`, earlier ones first: for the first
// preferred locale with any match, the supported locale equal to it, else the first sharing its
// language and script, else the first sharing its language; with no such match for any, the
// first supported locale of a preferred locale's region; else the first supported locale. An
// empty supported list is a programming error (std::logic_error).
template <LocaleValue L>
L resolveLocale(const QList<L>& preferred, const QList<L>& supported) {
  if (supported.isEmpty()) throw std::logic_error("resolveLocale: no supported locale");
  const auto first = [&](const L& p, const auto& matches) -> const L* {
    for (const L& s : supported)
      if (matches(p, s)) return &s;
    return nullptr;
  };
  for (const L& p : preferred) {
    if (const L* s = first(p, [](const L& a, const L& b) { return a == b; })) return *s;
    if (const L* s = first(p, [](const L& a, const L& b) {
          return a.languageCode == b.languageCode && !a.scriptCode.isEmpty() && a.scriptCode == b.scriptCode;
        }))
      return *s;
    if (const L* s = first(p, [](const L& a, const L& b) { return a.languageCode == b.languageCode; })) return *s;
  }
  for (const L& p : preferred)
    if (const L* s = first(p, [](const L& a, const L& b) { return !a.countryCode.isEmpty() && a.countryCode == b.countryCode; }))
      return *s;
  return supported.first();
}

}  // namespace tk
