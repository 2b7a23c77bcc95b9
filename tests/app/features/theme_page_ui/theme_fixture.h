#pragma once

// The theme page (or the font page) in the kit's application root on the fake clock, found and
// tapped through the semantics tree; the miniatures each picture section draws, read from the
// element tree.

#include "app/features/font_family/ui/font_family_view.h"
#include "app/features/theme/ui/mini_screen.h"
#include "app/features/theme/ui/preview_choice_group.h"
#include "app/providers/config.h"
#include "tests/app/features/tools_ui/tools_fixture.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace ov::testing {

class ThemeFixture : public ToolsFixture {
 protected:
  void theme(const std::function<void(ThemeProps&)>& change) {
    container().notifier(themeSettingProvider).update([&](ThemeProps p) {
      change(p);
      return p;
    });
    tester.pumpAndSettle();
  }
  ThemeProps themeProps() { return container().read(themeSettingProvider); }

  // `page` in an app whose font page reads `families`.
  void mountWithFonts(tk::WidgetRef page, QList<QString> families, QSizeF size = {800, 700},
                      tk::Brightness brightness = tk::Brightness::light) {
    setViewSize(size);
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    tester.pumpWidget(tk::make<FontFamiliesSource>([families] { return readyFontFamilies(families); }, app(std::move(page), brightness)));
    tester.pumpAndSettle();
  }
  static QCoro::Task<QList<QString>> readyFontFamilies(QList<QString> families) { co_return families; }

  // The nodes named `name`, top to bottom.
  std::vector<tk::SemanticsNode> allNamed(const QString& name) {
    std::vector<tk::SemanticsNode> out;
    probe.tree().find([&](const tk::SemanticsNode& n) {
      if (n.label == name || n.label.section(QLatin1Char('\n'), 0, 0) == name) out.push_back(n);
      return false;
    });
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.rect.top() < b.rect.top(); });
    return out;
  }
  // The first node named `name` below the header text `header`.
  std::optional<tk::SemanticsNode> rowUnder(const QString& header, const QString& name) {
    const double top = textTop(header);
    for (const tk::SemanticsNode& n : allNamed(name))
      if (n.rect.top() > top) return n;
    return std::nullopt;
  }
  bool tapUnder(const QString& header, const QString& name) {
    const auto row = rowUnder(header, name);
    if (!row) return false;
    probe.tapAt(row->rect.center());
    clock.advance(std::chrono::seconds(1));
    tester.pumpAndSettle();
    return true;
  }
  // The labels of the selected rows of the picture section under `header`.
  QStringList selectedIn(const QString& header) {
    QStringList out;
    for (tk::Element* e : sectionsTitled(header))
      for (const auto& row : static_cast<const _PreviewChoiceRows&>(e->widget()).rows)
        if (row.selected) out.append(row.label);
    return out;
  }
  // The miniatures drawn by the picture section under `header`, in tree order.
  std::vector<MiniScreenLook> screensOf(const QString& header) {
    std::vector<MiniScreenLook> out;
    std::function<void(tk::Element&)> visit = [&](tk::Element& e) {
      if (const auto* screen = dynamic_cast<const MiniScreen*>(&e.widget())) out.push_back(screen->look());
      e.visitChildren(visit);
    };
    for (tk::Element* e : sectionsTitled(header)) visit(*e);
    return out;
  }

 private:
  std::vector<tk::Element*> sectionsTitled(const QString& header) {
    return tester.findAll([&](tk::Element& x) {
      const auto* rows = dynamic_cast<const _PreviewChoiceRows*>(&x.widget());
      return rows && rows->header.label == header;
    });
  }
};

}  // namespace ov::testing
