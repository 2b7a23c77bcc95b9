/*
 * Builds sample widget trees for surfaces, press surfaces, cards, press regions, focus rings and
 * status views. surfacePages() pairs titles with builder functions, so a page's tree comes into
 * being when its builder is called. Small helpers for text, padding, rows and columns feed the
 * page functions, and card() is shared by several of them. The status switcher is the one page
 * with state: three flags that its own cards change. The two cardWall() overloads stand apart and
 * fill a grid under a theme of their own.
 */
#include "pages.h"

#include "app/tavik_ui/press/card.h"
#include "app/tavik_ui/press/press_region.h"
#include "app/tavik_ui/status/null_status.h"
#include "app/tavik_ui/surface/focus_ring.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace tavik::gallery {

namespace {

using tk::WidgetRef;

WidgetRef label(const QString& text) { return tk::make<tk::Text>(text); }

WidgetRef padded(WidgetRef child, double all = 24) {
  return tk::make<tk::Padding>(tk::EdgeInsets{all, all, all, all}, std::move(child));
}

WidgetRef row(std::vector<WidgetRef> children, double spacing = 16) {
  auto r = tk::make<tk::Row>(std::move(children));
  r->spacing = spacing;
  r->mainAxisSize = tk::MainAxisSize::min;
  return r;
}

WidgetRef column(std::vector<WidgetRef> children, double spacing = 16) {
  auto c = tk::make<tk::Column>(std::move(children));
  c->spacing = spacing;
  c->crossAxisAlignment = tk::CrossAxisAlignment::start;
  c->mainAxisSize = tk::MainAxisSize::min;
  return c;
}

// ---- surface levels: each level's colour, in both brightnesses, nested as cards nest

WidgetRef levelsOf(tk::Brightness brightness) {
  const ThemeDataRef theme = ThemeData::create({.brightness = brightness});
  WidgetRef inner = tk::make<tk::SizedBox>(60, 40);
  // Each pass wraps the result of the last one, so the 60 by 40 box ends up inside three nested
  // cards with 16 of padding in each.
  for (int i = 0; i < 3; ++i) {
    auto card = tk::make<Card>(tk::make<tk::Padding>(tk::EdgeInsets{16, 16, 16, 16}, inner));
    inner = card;
  }
  // The Builder supplies a context that lies beneath the new Theme; a lookup from a context above
  // it would miss the brightness chosen here. The lambda may run after this function has returned,
  // so it holds inner by value.
  return tk::make<Theme>(theme, tk::make<tk::Builder>([inner](tk::BuildContext& c) -> WidgetRef {
                           return tk::ColoredBox(SurfaceLevelExt::colorOf(SurfaceLevel::page, Theme::of(c)->colorScheme), padded(inner));
                         }));
}

WidgetRef surfaceLevelsPage() {
  // Page functions receive no context, and the text style lookup needs one, so the wells are made
  // inside a Builder.
  auto wells = tk::make<tk::Builder>([](tk::BuildContext& c) -> WidgetRef {
    const tk::TextStyle style = AppTextStyleExt::of(AppTextStyle::footnote, c, true);
    return row({tk::make<InsetWell>(40, QStringLiteral("40"), style), tk::make<InsetWell>(60, QStringLiteral("HK"), style),
                tk::make<InsetWell>(90, QStringLiteral("Wide label"), style, tk::EdgeInsets{8, 8, 8, 8})});
  });
  auto outlined = tk::make<Surface>(padded(label(QStringLiteral("Outlined surface")), 16));
  outlined->shape = std::make_shared<tk::RoundedSuperellipseBorder>(tk::BorderRadius::circular(16),
                                                                     tk::BorderSide{QColor(0x79, 0x74, 0x7E), 1, -1});
  auto raised = tk::make<Surface>(padded(label(QStringLiteral("Raised surface")), 16));
  raised->color = Qt::white;
  raised->absorbsHits = true;
  raised->elevation = 6;
  raised->shape = AppShape::all(16);
  return padded(column({row({levelsOf(tk::Brightness::light), levelsOf(tk::Brightness::dark)}), wells, row({outlined, raised})}));
}

// ---- press surfaces by look and state

WidgetRef pressSurface(const QString& text, PressLook look, bool enabled = true, bool selected = false) {
  auto s = tk::make<PressSurface>(tk::make<tk::Padding>(tk::EdgeInsets{16, 10, 16, 10}, label(text)));
  s->color = QColor(0xE8, 0xDE, 0xF8);
  s->shape = AppShape::all(1000);
  s->look = look;
  s->selected = selected;
  // A handler that does nothing still counts as a handler; the disabled sample is the one whose
  // handler stays unset.
  if (enabled) s->onPressed = [] {};
  s->childFills = false;
  return s;
}

WidgetRef pressSurfacesPage() {
  return padded(column({
      row({pressSurface(QStringLiteral("Tint"), PressLook::tint), pressSurface(QStringLiteral("Ink"), PressLook::ink),
           pressSurface(QStringLiteral("None"), PressLook::none)}),
      row({pressSurface(QStringLiteral("Disabled"), PressLook::tint, false),
           pressSurface(QStringLiteral("Selected"), PressLook::ink, true, true)}),
  }));
}

// ---- cards

WidgetRef card(const QString& text, std::function<void(Card&)> configure) {
  // The caller gets back a box 180 wide and not the card itself, so changes to the card have to go
  // through configure.
  auto c = tk::make<Card>(label(text));
  c->padding = tk::EdgeInsets{16, 14, 16, 14};
  c->onPressed = [] {};
  // Runs after the defaults above, so a callback can override them: the Disabled sample clears
  // onPressed and the switcher's toggles replace it. The test is needed because nullptr makes an
  // empty std::function, and calling one throws.
  if (configure) configure(*c);
  return tk::make<tk::SizedBox>(180.0, std::nullopt, c);
}

WidgetRef cardsPage() {
  return padded(column({
      row({card(QStringLiteral("Card"), nullptr), card(QStringLiteral("Error"), [](Card& c) { c.error = true; }),
           card(QStringLiteral("Selected"), [](Card& c) { c.selected = c.accentSelected = true; })}),
      row({card(QStringLiteral("Disabled"), [](Card& c) { c.onPressed = nullptr; }),
           card(QStringLiteral("Inert"), [](Card& c) { c.inert = true; }),
           tk::make<Card>(padded(card(QStringLiteral("Nested"), nullptr), 12))}),
  }));
}

// ---- press regions

WidgetRef regionsPage() {
  std::vector<WidgetRef> rows;
  for (const auto& [text, overlay] : {std::pair{QStringLiteral("Hover and press"), StateOverlay{true, true}},
                                      std::pair{QStringLiteral("Hover only"), StateOverlay{true, false}},
                                      std::pair{QStringLiteral("Focus only"), StateOverlay{false, false}}}) {
    auto r = tk::make<PressRegion>(tk::make<tk::Padding>(tk::EdgeInsets{16, 12, 16, 12}, label(text)));
    r->onPressed = [] {};
    r->stateOverlay = overlay;
    r->shape = AppShape::all(12);
    rows.push_back(tk::make<tk::SizedBox>(280.0, std::nullopt, r));
  }
  return padded(column(rows, 4));
}

// ---- focus ring

WidgetRef focusRingPage() {
  // Ring and surface get the same radius of 12, so the ring matches the outline it surrounds in
  // both variants.
  auto ring = [](bool standsOff) {
    auto inner = tk::make<PressSurface>(tk::make<tk::SizedBox>(120, 48));
    inner->color = QColor(0xE8, 0xDE, 0xF8);
    inner->shape = AppShape::all(12);
    inner->onPressed = [] {};
    return tk::make<FocusRing>(AppShape::all(12), standsOff, inner);
  };
  return padded(column({label(QStringLiteral("Tab moves focus: the ring shows inside or standing off the shape.")),
                        row({ring(false), ring(true)})}));
}

// ---- status views

class ErrorIllustration final : public Illustration {
 public:
  // Borrows the search glyph, so this illustration differs from SearchIllustration in what
  // isError() reports.
  ov::Glyph glyph() const override { return SearchIllustration().glyph(); }
  bool isError() const override { return true; }
};

WidgetRef nullStatusPage() {
  auto status = tk::make<NullStatus>(std::make_shared<SearchIllustration>());
  status->title = QStringLiteral("Nothing here yet");
  status->message = QStringLiteral("Profiles you add show up in this list.");
  status->action = card(QStringLiteral("Add a profile"), nullptr);
  auto error = tk::make<NullStatus>(std::make_shared<ErrorIllustration>());
  error->title = QStringLiteral("Could not load");
  auto r = tk::make<tk::Row>(std::vector<WidgetRef>{tk::make<tk::Expanded>(status), tk::make<tk::Expanded>(error)});
  return r;
}

// Toggles between loading, empty, no results and content by the cards above it.
class SwitcherDemo final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};
class SwitcherDemoState final : public tk::State<SwitcherDemo> {
 public:
  WidgetRef build(tk::BuildContext&) override {
    auto toggle = [this](const QString& text, std::function<void()> change) {
      // Swaps card()'s empty handler for one that passes the change to setState(), so that
      // altering the flag and asking for a rebuild go together. change is copied into the handler
      // because the press comes after this build has returned.
      return card(text, [this, change](Card& c) { c.onPressed = [this, change] { setState(change); }; });
    };
    auto content = tk::make<tk::Center>(card(QStringLiteral("The content"), nullptr));
    auto empty = tk::make<NullStatus>(std::make_shared<SearchIllustration>());
    empty->title = QStringLiteral("Empty");
    auto switcher = tk::make<NullStatusSwitcher>(_loading, _empty, _filtered, content);
    switcher->emptyStatus = empty;
    // Loaded clears its flag and leaves it cleared, while the other two cards flip theirs on each
    // press.
    auto controls = row({toggle(QStringLiteral("Loaded"), [this] { _loading = false; }),
                         toggle(QStringLiteral("Empty"), [this] { _empty = !_empty; }),
                         toggle(QStringLiteral("Filtered"), [this] { _filtered = !_filtered; })});
    // The switcher takes the height left under the controls, which needs a parent that bounds the
    // column's height.
    auto c = tk::make<tk::Column>(std::vector<WidgetRef>{padded(controls), tk::make<tk::Expanded>(switcher)});
    c->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    return c;
  }

 private:
  bool _loading = true, _empty = false, _filtered = false;
};
std::unique_ptr<tk::StateBase> SwitcherDemo::createState() const { return std::make_unique<SwitcherDemoState>(); }

}  // namespace

std::vector<KitGalleryPage> surfacePages() {
  return {
      {QStringLiteral("Surface levels"), surfaceLevelsPage},
      {QStringLiteral("Press surfaces"), pressSurfacesPage},
      {QStringLiteral("Cards"), cardsPage},
      {QStringLiteral("Press regions"), regionsPage},
      {QStringLiteral("Focus ring"), focusRingPage},
      {QStringLiteral("Null status"), nullStatusPage},
      {QStringLiteral("Status switcher"), [] { return WidgetRef(tk::make<SwitcherDemo>()); }},
  };
}

// Fills the wall with status switchers: cells whose index divides by three are empty, the rest
// hold their number. With a count of 7, cells 0, 3 and 6 are empty and 1, 2, 4 and 5 have labels.
// The empty cells share one illustration.
tk::WidgetRef cardWall(int count) {
  const auto illustration = std::make_shared<SearchIllustration>();
  return cardWall(count, [illustration](int i) -> WidgetRef {
    auto status = tk::make<NullStatusSwitcher>(false, i % 3 == 0, false, label(QString::number(i)));
    status->emptyStatus = tk::make<EmptyIllustration>(illustration, 28);
    return status;
  });
}

// Lays out count cells in rows of 20, calling content with each index from 0 upwards. A count of
// 45 gives rows of 20, 20 and 5; the five cells of the last row share its full width and so are
// four times as wide as those above. A count of zero or less yields a wall without rows.
tk::WidgetRef cardWall(int count, const std::function<tk::WidgetRef(int)>& content) {
  constexpr int kColumns = 20;
  std::vector<WidgetRef> rows;
  for (int start = 0; start < count; start += kColumns) {
    std::vector<WidgetRef> cells;
    for (int i = start; i < std::min(count, start + kColumns); ++i) {
      auto c = tk::make<Card>(content(i));
      c->onPressed = [] {};
      c->padding = tk::EdgeInsets{4, 4, 4, 4};
      c->radius = 10;
      cells.push_back(tk::make<tk::Expanded>(tk::make<tk::Padding>(tk::EdgeInsets{2, 2, 2, 2}, c)));
    }
    auto r = tk::make<tk::Row>(cells);
    r->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    // Rows share the height equally, so the wall needs a parent of bounded height.
    rows.push_back(tk::make<tk::Expanded>(r));
  }
  auto column = tk::make<tk::Column>(rows);
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  // A default theme is placed on top, so the wall does not depend on one from its surroundings.
  return tk::make<Theme>(ThemeData::create(), column);
}

}  // namespace tavik::gallery
