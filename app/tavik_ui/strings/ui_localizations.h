#pragma once
#include "toolkit/widgets/inherited.h"

#include <QString>
#include <memory>

namespace tavik {

// The few words the kit shows of its own (labels, tooltips, accessibility and barrier labels).
// The kit holds no texts: the app implements this over its message table and places it above
// the kit's controls with a UiLocalizationsScope.
class UiLocalizations {
 public:
  virtual ~UiLocalizations() = default;
  virtual QString back() const = 0;
  virtual QString cancel() const = 0;
  virtual QString clearSearch() const = 0;
  virtual QString close() const = 0;
  virtual QString copy() const = 0;
  virtual QString cut() const = 0;
  virtual QString dialog() const = 0;
  virtual QString hidePassword() const = 0;
  virtual QString more() const = 0;
  virtual QString noSearchResults() const = 0;
  virtual QString paste() const = 0;
  virtual QString reset() const = 0;
  virtual QString search() const = 0;
  virtual QString select() const = 0;
  virtual QString selectAll() const = 0;
  virtual QString showLess() const = 0;
  virtual QString showMore() const = 0;
  virtual QString showPassword() const = 0;
  virtual QString sort() const = 0;
  virtual QString submit() const = 0;

  // The words of the nearest scope (the caller rebuilds when the scope gets other words). Every
  // control that shows a word needs one above it: without it this throws std::logic_error.
  static const UiLocalizations& of(tk::BuildContext& context);
  // The same, or null without a scope.
  static const UiLocalizations* maybeOf(tk::BuildContext& context);
};

using UiLocalizationsRef = std::shared_ptr<const UiLocalizations>;

// The kit's words for a table type that has the twenty words as methods of the same names, so
// an app table serves the kit without the kit knowing the app.
template <class Table>
class UiLocalizationsOf final : public UiLocalizations {
 public:
  explicit UiLocalizationsOf(Table table) : _t(std::move(table)) {}
  QString back() const override { return _t.back(); }
  QString cancel() const override { return _t.cancel(); }
  QString clearSearch() const override { return _t.clearSearch(); }
  QString close() const override { return _t.close(); }
  QString copy() const override { return _t.copy(); }
  QString cut() const override { return _t.cut(); }
  QString dialog() const override { return _t.dialog(); }
  QString hidePassword() const override { return _t.hidePassword(); }
  QString more() const override { return _t.more(); }
  QString noSearchResults() const override { return _t.noSearchResults(); }
  QString paste() const override { return _t.paste(); }
  QString reset() const override { return _t.reset(); }
  QString search() const override { return _t.search(); }
  QString select() const override { return _t.select(); }
  QString selectAll() const override { return _t.selectAll(); }
  QString showLess() const override { return _t.showLess(); }
  QString showMore() const override { return _t.showMore(); }
  QString showPassword() const override { return _t.showPassword(); }
  QString sort() const override { return _t.sort(); }
  QString submit() const override { return _t.submit(); }

 private:
  Table _t;
};

// Hands the kit's words to a subtree; dependants rebuild when it holds another object.
class UiLocalizationsScope final : public tk::InheritedWidget {
 public:
  UiLocalizationsScope(UiLocalizationsRef words, tk::WidgetRef child)
      : tk::InheritedWidget(std::move(child)), words(std::move(words)) {}
  UiLocalizationsRef words;
  bool updateShouldNotify(const tk::InheritedWidget& old) const override {
    return static_cast<const UiLocalizationsScope&>(old).words != words;
  }
};

}  // namespace tavik
