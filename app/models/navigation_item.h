#pragma once

// One entry of the app's navigation (dashboard, proxies, profiles, tools), the navigation that
// builds the four entries, and the layout filter of the shell.

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "app/common/record.h"
#include "app/enum/navigation.h"
#include "app/models/glyph.h"

namespace ov {

// Builds the view of a page when the page is shown. The view layer subclasses it with its own
// build operation; this layer only carries and compares builders.
class PageBuilder {
 public:
  virtual ~PageBuilder() = default;
};

// A shared handle to a builder. Two handles are equal only when they hold the same builder
// object (or both hold none): a builder is a piece of behaviour, not a value, so identity is
// the only equality it has.
class PageBuilderRef {
 public:
  PageBuilderRef() = default;
  explicit PageBuilderRef(std::shared_ptr<const PageBuilder> builder) : _builder(std::move(builder)) {}

  const PageBuilder* get() const { return _builder.get(); }
  explicit operator bool() const { return bool(_builder); }
  // The builder as the view layer's own subclass, or null when it is another kind.
  template <class T>
  const T* as() const {
    return dynamic_cast<const T*>(_builder.get());
  }

  friend bool operator==(const PageBuilderRef& a, const PageBuilderRef& b) { return a._builder == b._builder; }
  friend size_t qHash(const PageBuilderRef& r, size_t seed = 0) { return ::qHash(quintptr(r._builder.get()), seed); }
  QString toText() const { return _builder ? QStringLiteral("PageBuilder") : QStringLiteral("null"); }

 private:
  std::shared_ptr<const PageBuilder> _builder;
};

struct NavigationItem {
  Glyph glyph;
  PageLabel label = PageLabel::dashboard;  // the page the entry opens; also its title
  PageBuilderRef builder;
  QList<NavigationItemMode> modes;  // the layouts that show the entry

  OV_RECORD(NavigationItem, field("glyph", &NavigationItem::glyph, kNoJson),
            field("label", &NavigationItem::label, kNoJson), field("builder", &NavigationItem::builder, kNoJson),
            field("modes", &NavigationItem::modes, kNoJson))
};

// What the view layer supplies for one page of the navigation.
struct NavigationPage {
  Glyph glyph;
  PageBuilderRef builder;
};

struct NavigationPages {
  NavigationPage dashboard;
  NavigationPage proxies;
  NavigationPage profiles;
  NavigationPage tools;
};

// Whether the app has proxies to show: once initialised, when the current groups are not
// empty; before that, when any profile exists.
bool appHasProxies(bool isInit, bool hasCurrentGroups, bool hasProfiles);

struct Navigation {
  // The four entries in order: dashboard, proxies, profiles, tools. The proxies entry is shown
  // in the mobile and desktop layouts only while the app has proxies.
  static QList<NavigationItem> getItems(const NavigationPages& pages, bool hasProxies);
};

// The layout of a view of that width in logical pixels: desktop when wider than 600, mobile
// otherwise. A width that is not a number counts as wide.
NavigationItemMode navigationModeForWidth(double viewWidth);

// The entries shown in that layout.
QList<NavigationItem> navigationItemsFor(const QList<NavigationItem>& items, NavigationItemMode mode);

}  // namespace ov
