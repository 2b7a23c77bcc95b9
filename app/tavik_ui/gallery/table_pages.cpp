/*
 * Shows one page with a table of twelve made-up rows whose column widths can be dragged. Widths
 * are worked out afresh in the layout builder from the column list, the saved widths and the space
 * available, and the same result goes to the header, the resizer and the rows so that they line
 * up. A drag or reset changes the saved widths inside setState(), which leads back to the layout
 * step.
 */
#include "pages.h"

#include "app/tavik_ui/table_layout/table_layout.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/text.h"

namespace tavik::gallery {
namespace {

const QList<TableColumn>& columns() {
  // A function-local static, so the returned reference stays valid. Header texts and row cells
  // further down are listed in this same order.
  static const QList<TableColumn> c = {{QStringLiteral("time"), 76, 1, false},
                                       {QStringLiteral("domain"), std::nullopt, 1.3, false},
                                       {QStringLiteral("result"), std::nullopt, 1, false},
                                       {QStringLiteral("elapsed"), 72, 1, true}};
  return c;
}

// A table whose header boundaries can be dragged (double-click one to reset), as its owner
// keeps the saved widths.
class TablePage final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

class TablePageState final : public tk::State<TablePage> {
 public:
  tk::WidgetRef build(tk::BuildContext&) override {
    return tk::make<tk::LayoutBuilder>([this](tk::BuildContext& c, const tk::BoxConstraints& box) -> tk::WidgetRef {
      // The 40 is the padding of 20 on the left and right added at the end: a box 640 wide leaves
      // 600 for the columns.
      const double available = box.maxWidth - 40;
      const QList<double> widths = tableColumnWidths(columns(), _saved, available);
      const ColorScheme scheme = BuildContextExtension::colorScheme(c);
      auto text = [&](const QString& s, bool header) {
        tk::TextStyle style = AppTextStyleExt::of(AppTextStyle::body, c, header);
        style.color = header ? scheme.onSurfaceVariant : scheme.onSurface;
        auto t = tk::make<tk::Text>(s, style);
        t->maxLines = 1;
        t->overflow = tk::TextOverflow::ellipsis;
        return t;
      };
      std::vector<tk::WidgetRef> head;
      for (const char* t : {"Time", "Domain", "Result", "Took"}) head.push_back(text(QString::fromLatin1(t), true));
      auto resizer = tk::make<TableColumnResizer>(columns(), widths, tk::make<TableCells>(columns(), widths, head));
      // widths is captured by value, since a drag arrives after this builder call has ended and is
      // applied to the widths that were laid out here.
      resizer->onResize = [this, widths](int i, double d) {
        setState([&] { _saved = resizedTableColumns(columns(), widths, _saved, i, d); });
      };
      // Clears all saved widths at once, since the handler receives no column index.
      resizer->onReset = [this] { setState([&] { _saved.clear(); }); };
      std::vector<tk::WidgetRef> rows{resizer};
      // Adding 10 to the row number keeps the minutes at two digits, from 12:10 to 12:21.
      for (int r = 0; r < 12; ++r) {
        rows.push_back(tk::make<TableCells>(
            columns(), widths,
            std::vector<tk::WidgetRef>{text(QStringLiteral("12:%1").arg(10 + r), false),
                                       text(QStringLiteral("host-%1.example.com").arg(r), false),
                                       text(r % 3 ? QStringLiteral("Proxy") : QStringLiteral("DIRECT"), false),
                                       text(QStringLiteral("%1 ms").arg(20 + r * 7), false)}));
      }
      auto column = tk::make<tk::Column>(rows);
      column->crossAxisAlignment = tk::CrossAxisAlignment::start;
      return tk::make<tk::Padding>(tk::EdgeInsets::all(20), column);
    });
  }

 private:
  TableWidths _saved;
};

std::unique_ptr<tk::StateBase> TablePage::createState() const { return std::make_unique<TablePageState>(); }

}  // namespace

std::vector<KitGalleryPage> tablePages() {
  return {{QStringLiteral("Table columns"), [] { return tk::make<TablePage>(); }}};
}

}  // namespace tavik::gallery
