/*
 * Builds the gallery pages for buttons, tonal buttons, value controls and chips, and a wall of
 * mixed controls in any number. The value controls are given their value and report changes
 * through a callback, so `holding` keeps the value for them and rebuilds them when it is set.
 * Buttons get a handler that does nothing, or null to show the disabled look. Small helpers for
 * rows, pages, labels and a plus glyph keep the page functions short.
 */
#include "app/tavik_ui/gallery/pages.h"

#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/buttons/connected_button.h"
#include "app/tavik_ui/buttons/tonal_group.h"
#include "app/tavik_ui/chips/chip.h"
#include "app/tavik_ui/controls/checkbox.h"
#include "app/tavik_ui/controls/segmented_control.h"
#include "app/tavik_ui/controls/slider.h"
#include "app/tavik_ui/controls/switch.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace {

using tk::make;
using tk::WidgetRef;

WidgetRef row(std::vector<WidgetRef> children, double spacing = 12) {
  auto r = make<tk::Row>(std::move(children));
  r->spacing = spacing;
  // The row is only as wide as its children, so it can stand at the start of a page or inside
  // another row.
  r->mainAxisSize = tk::MainAxisSize::min;
  return r;
}

WidgetRef page(std::vector<WidgetRef> children) {
  auto c = make<tk::Column>(std::move(children));
  c->crossAxisAlignment = tk::CrossAxisAlignment::start;
  c->spacing = 20;
  return make<tk::Padding>(tk::EdgeInsets::all(24), c);
}

WidgetRef label(const QString& text) { return make<tk::Text>(text); }

// Two strokes of equal length that cross at (12, 12). The glyph is built on the first call and
// lives until the program ends, so the reference stays valid.
const ov::Glyph& plus() {
  static const ov::Glyph glyph = [] {
    ov::GlyphPolyline a, b;
    a.vertices = {ov::GlyphVertex{12, 5, 0}, ov::GlyphVertex{12, 19, 0}};
    b.vertices = {ov::GlyphVertex{5, 12, 0}, ov::GlyphVertex{19, 12, 0}};
    ov::Glyph g;
    g.shapes = {ov::GlyphShape(a), ov::GlyphShape(b)};
    return g;
  }();
  return glyph;
}

WidgetRef glyph() { return make<tavik::GlyphIcon>(plus()); }

// One value kept by the page for the controls that show it.
template <class T>
WidgetRef holding(T initial, std::function<WidgetRef(const T&, std::function<void(T)>)> build) {
  // The builder and the setters share ownership of the value, so it outlives this call. Calling
  // `holding` again makes a separate value that starts from `initial`.
  auto value = std::make_shared<T>(initial);
  return make<tk::StatefulBuilder>([value, build](tk::BuildContext&, const tk::StatefulBuilder::SetState& setState) -> WidgetRef {
    // The assignment happens inside setState, so the rebuild it causes reads the new value.
    // `build` gets a reference to the live value; callbacks that need the value later should copy
    // it.
    return build(*value, [value, setState](T v) { setState([&] { *value = v; }); });
  });
}

WidgetRef buttonsPage() {
  auto none = [] {};
  std::function<void()> on = none;
  auto filledIcon = make<tavik::IconButton>(on, glyph());
  filledIcon->filled = true;
  auto selectedIcon = make<tavik::IconButton>(on, glyph());
  selectedIcon->isSelected = true;
  auto withGlyph = make<tavik::FilledButton>(on, label(QStringLiteral("Add profile")));
  withGlyph->icon = glyph();
  // The second row repeats the first three buttons with null handlers, so the enabled and disabled
  // looks stand one above the other.
  return page({
      row({make<tavik::FilledButton>(on, label(QStringLiteral("Filled"))), make<tavik::OutlinedButton>(on, label(QStringLiteral("Outlined"))),
           make<tavik::TextButton>(on, label(QStringLiteral("Text"))), withGlyph}),
      row({make<tavik::FilledButton>(nullptr, label(QStringLiteral("Filled"))), make<tavik::OutlinedButton>(nullptr, label(QStringLiteral("Outlined"))),
           make<tavik::TextButton>(nullptr, label(QStringLiteral("Text")))}),
      row({make<tavik::IconButton>(on, glyph()), selectedIcon, filledIcon, make<tavik::IconButton>(nullptr, glyph()),
           make<tavik::MinIconButtonTheme>(make<tavik::IconButton>(on, glyph())), make<tavik::DisclosureIndicator>()}),
      make<tavik::MinFilledButtonTheme>(make<tavik::FilledButton>(on, label(QStringLiteral("Compact")))),
  });
}

WidgetRef tonalPage() {
  std::function<void()> on = [] {};
  std::vector<WidgetRef> sizes;
  // One button for each size with the same label and glyph, so only the size differs.
  for (auto s : {tavik::TonalButtonSize::bar, tavik::TonalButtonSize::docked, tavik::TonalButtonSize::section, tavik::TonalButtonSize::compact})
    sizes.push_back(make<tavik::TonalButton>(s, QStringLiteral("Tonal"), on, plus()));
  sizes.push_back(make<tavik::TonalButton>(tavik::TonalButtonSize::section, QStringLiteral("Disabled"), nullptr));
  // The theme passes its style down to the plain icon buttons in the row, one enabled and one
  // disabled.
  auto icons = make<tavik::TonalButtonTheme>(false, false, tavik::TonalButtonSize::bar,
                                             row({make<tavik::IconButton>(on, glyph()), make<tavik::IconButton>(nullptr, glyph())}));
  auto group = make<tavik::TonalButtonGroup>(tavik::TonalButtonSize::bar, std::vector<WidgetRef>{
      make<tavik::IconButton>(on, glyph()), make<tavik::IconButton>(on, glyph()), make<tavik::IconButton>(on, glyph())});
  auto bar = holding<int>(0, [](const int& v, std::function<void(int)> set) -> WidgetRef {
    // The bar gets a fixed width of 420, while its height is left to the bar itself.
    return make<tk::SizedBox>(420, std::nullopt, make<tavik::ConnectedButtonBar<int>>(
        std::vector<std::pair<int, QString>>{{0, "All"}, {1, "Active"}, {2, "Closed"}}, v, [set](const int& x) { set(x); }));
  });
  return page({row(sizes), row({icons, group}), bar});
}

WidgetRef controlsPage() {
  // Both controls show the same value, so a choice in one moves the other as well. The first fills
  // a box of 360, the second takes a button size instead.
  auto segmented = holding<int>(1, [](const int& v, std::function<void(int)> set) -> WidgetRef {
    std::vector<std::pair<int, QString>> segments{{0, "Day"}, {1, "Week"}, {2, "Month"}};
    auto wide = make<tavik::SegmentedControl<int>>(segments, v, [set](const int& x) { set(x); });
    auto sized = make<tavik::SegmentedControl<int>>(segments, v, [set](const int& x) { set(x); });
    sized->size = tavik::TonalButtonSize::section;
    auto c = make<tk::Column>(std::vector<WidgetRef>{make<tk::SizedBox>(360, std::nullopt, wide), sized});
    c->spacing = 12;
    c->crossAxisAlignment = tk::CrossAxisAlignment::start;
    return c;
  });
  auto switches = holding<bool>(true, [](const bool& v, std::function<void(bool)> set) -> WidgetRef {
    // The second switch shows the opposite of the held value, so its handler negates again:
    // turning it on reports true, stores false and turns the first one off. The last two have no
    // handler and show the disabled look, on and off.
    return row({make<tavik::Switch>(v, [set](bool x) { set(x); }), make<tavik::Switch>(!v, [set](bool x) { set(!x); }),
                make<tavik::Switch>(true, nullptr), make<tavik::Switch>(false, nullptr)});
  });
  auto slider = holding<double>(0.5, [](const double& v, std::function<void(double)> set) -> WidgetRef {
    auto stepped = make<tavik::Slider>(v, [set](double x) { set(x); });
    // The stepped slider shares its value with the free one above it, so it can be handed a value
    // between its own stops. Its label shows two decimals: the initial 0.5 reads "0.50".
    stepped->divisions = 4;
    stepped->label = QString::number(v, 'f', 2);
    auto c = make<tk::Column>(std::vector<WidgetRef>{
        make<tk::SizedBox>(360, std::nullopt, make<tavik::Slider>(v, [set](double x) { set(x); })),
        make<tk::SizedBox>(360, std::nullopt, stepped), make<tk::SizedBox>(360, std::nullopt, make<tavik::Slider>(v, nullptr))});
    c->spacing = 12;
    return c;
  });
  // One int holds the three boxes, a bit for each. The initial 1 is binary 001, so only the first
  // is checked; pressing the third gives 1 ^ 4 = 5, binary 101. The handler ignores the reported
  // state because the XOR flips the bit either way.
  auto checks = holding<int>(1, [](const int& bits, std::function<void(int)> set) -> WidgetRef {
    std::vector<WidgetRef> boxes;
    for (int i = 0; i < 3; ++i)
      boxes.push_back(make<tavik::Checkbox>(((bits >> i) & 1) != 0, [bits, i, set](bool) { set(bits ^ (1 << i)); }));
    return row(boxes, 0);
  });
  return page({segmented, switches, slider, checks});
}

WidgetRef chipsPage() {
  std::function<void()> on = [] {};
  // The builder is there for its context, from which the tonal chips' colours are looked up.
  return make<tk::Builder>([on](tk::BuildContext& context) -> WidgetRef {
    const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
    return page({row({make<tavik::Chip>(QStringLiteral("proxy"), on), make<tavik::Chip>(QStringLiteral("direct"), on)}),
                 row({make<tavik::TonalChip>(QStringLiteral("HTTPS"), scheme.secondaryContainer, scheme.onSecondaryContainer),
                      make<tavik::TonalChip>(QStringLiteral("Tap me"), scheme.primary, scheme.onPrimary, on),
                      make<tavik::MetaChip>(QStringLiteral("12 ms"))},
                     6)});
  });
}

}  // namespace

namespace tavik::gallery {

std::vector<KitGalleryPage> controlPages() {
  // The page functions are passed and not called, so a page is built only when its function is
  // run.
  return {{QStringLiteral("Buttons"), buttonsPage},
          {QStringLiteral("Tonal buttons"), tonalPage},
          {QStringLiteral("Controls"), controlsPage},
          {QStringLiteral("Chips"), chipsPage}};
}

// Lays out `count` cells, ten to a row, cycling through five kinds of control by index. A count of
// 0 gives an empty padded column.
tk::WidgetRef controlWall(int count) {
  std::vector<WidgetRef> cells;
  std::function<void()> on = [] {};
  for (int i = 0; i < count; ++i) {
    WidgetRef cell;
    switch (i % 5) {
      case 0: cell = make<tavik::FilledButton>(on, label(QStringLiteral("Button %1").arg(i))); break;
      case 1: cell = make<tavik::IconButton>(on, glyph()); break;
      case 2:
        // This case sees the indices 2, 7, 12 and so on, which alternate between even and odd, so
        // every second switch starts on.
        cell = holding<bool>(i % 2 == 0, [](const bool& v, std::function<void(bool)> set) -> WidgetRef {
          return make<tavik::Switch>(v, [set](bool x) { set(x); });
        });
        break;
      case 3:
        // Here the indices are 3, 8, 13, 18: of these, 3 and 18 divide by three, so every third
        // checkbox starts checked.
        cell = holding<bool>(i % 3 == 0, [](const bool& v, std::function<void(bool)> set) -> WidgetRef {
          return make<tavik::Checkbox>(v, [set](bool x) { set(x); });
        });
        break;
      default: cell = make<tavik::TonalButton>(tavik::TonalButtonSize::section, QStringLiteral("Tonal %1").arg(i), on); break;
    }
    // The fixed size lines the cells up in columns although the controls differ in width. The key
    // is the index, so a cell can be told apart by number whatever it holds.
    cells.push_back(make<tk::SizedBox>(120, 52, make<tk::Center>(make<tk::KeyedSubtree>(cell, tk::valueKey(i)))));
  }
  std::vector<WidgetRef> rows;
  // Cuts the cells into slices of ten; the min stops the last slice at the end of the list. With
  // 23 cells the rows hold 10, 10 and 3.
  for (size_t k = 0; k < cells.size(); k += 10)
    rows.push_back(row(std::vector<WidgetRef>(cells.begin() + long(k), cells.begin() + long(std::min(cells.size(), k + 10))), 4));
  auto c = make<tk::Column>(rows);
  c->crossAxisAlignment = tk::CrossAxisAlignment::start;
  return make<tk::Padding>(tk::EdgeInsets::all(8), c);
}

}  // namespace tavik::gallery
