/*
 * Builds the widgets for one captured body and the page that dumps it as hex.
 * MitmBodySection::build chooses its rows by the content's kind; binary, image and text bodies
 * alike get a row that opens MitmHexView, and a text body also opens in the editor page. The type
 * label and the footnote depend on nothing but their arguments. MitmHexView measures one digit in
 * the current style and text scale, lets mitmHexPerLine derive the bytes per line from it, and
 * hands the list a builder that formats a line when asked.
 */
#include "app/features/connection/ui/mitm_body.h"

#include <cmath>

#include "app/common/async.h"
#include "app/common/num.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/app_runs.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/rows/list_item.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/editor/editor_page.h"
#include "app/common/ui/form/rule_item.h"
#include "app/models/common/traffic.h"
#include "app/tavik_ui/hct/color_scheme.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/lists/list_header.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/painting/text_painter.h"
#include "toolkit/scrolling/scroll_physics.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/raw_image.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

// The order of the tests decides: the Protobuf format wins over the kind, and the language counts
// only for what is neither binary nor image. The content type is read just to split XML:
// "application/xhtml+xml" contains "html" and gives HTML, "image/svg+xml" gives XML.
QString mitmBodyTypeLabel(const AppLocalizations& l10n, const MitmBodyContent& content, const QString& contentType) {
  if (content.format == MitmBodyFormat::protobuf) return QStringLiteral("Protobuf");
  if (content.kind == MitmBodyKind::binary) return l10n.binaryData();
  if (content.kind == MitmBodyKind::image) return l10n.httpBodyImage();
  switch (content.language) {
    case Language::json: return QStringLiteral("JSON");
    case Language::javaScript: return QStringLiteral("JavaScript");
    case Language::xml:
      return contentType.toLower().contains(u"html") ? QStringLiteral("HTML") : QStringLiteral("XML");
    default: break;
  }
  return l10n.httpBodyText();
}

std::optional<QString> mitmBodyFooter(const AppLocalizations& l10n, const MitmBodyContent& content) {
  QList<QString> lines;
  // A body left undecoded hides the truncation note, so the footnote has at most two lines: one of
  // these two and the Protobuf guess.
  if (!content.encoding.isEmpty())
    lines.append(l10n.httpBodyUndecoded(content.encoding));
  else if (content.truncated)
    lines.append(l10n.httpBodyTruncated());
  if (content.format == MitmBodyFormat::protobuf) lines.append(l10n.httpBodyProtobufGuess());
  if (lines.isEmpty()) return std::nullopt;
  return lines.join(u'\n');
}

// A line is counted as the offset digits, 4 cells per byte and 3 more. With 8 offset digits, 16
// bytes take 75 cells, 12 take 59 and 8 take 43; at 7 px a cell that is 525, 413 and 301 px, so a
// width of 360 gives 8. The fallback of 4 is returned even if it does not fit. The result is never
// 0, which the hex view needs because it divides by it.
int mitmHexPerLine(double width, double charWidth, qint64 length) {
  // Comparisons with NaN are false, so without this test the loop would fall through to 4.
  if (std::isnan(width) || std::isnan(charWidth)) return 16;
  const int offset = mitmHexOffsetDigits(length);
  for (int n : {16, 12, 8})
    if ((offset + 4 * n + 3) * charWidth <= width) return n;
  return 4;
}

namespace {

constexpr double kMitmImageExtent = 240;  // logical px

// The hex view multiplies the width of one digit by a count of cells, which holds only while the
// font gives its characters equal widths.
tk::TextStyle mitmMonoFootnote(tk::BuildContext& context) {
  tk::TextStyle style = tavik::AppTextStyleExt::of(tavik::AppTextStyle::footnote, context);
  style.fontFamily = QString::fromLatin1(kRuleMonospaceFamily);
  return style;
}

WidgetRef mitmBodyText(const QString& text, const tk::TextStyle& style, int maxLines = 1) {
  auto t = tk::make<tk::Text>(text, style);
  t->maxLines = maxLines;
  t->overflow = tk::TextOverflow::ellipsis;
  return t;
}

// The recorded size in tabular figures, then the chevron.
WidgetRef mitmBytesTrailing(tk::BuildContext& context, qint64 bytes) {
  tk::TextStyle style = tavik::TextStyleExtension::toTabular(tavik::BuildContextExtension::listCaptionStyle(context));
  auto row = tk::make<tk::Row>(std::vector<WidgetRef>{mitmBodyText(show(traffic(double(bytes))), style),
                                                      tk::make<tk::SizedBox>(4.0, std::nullopt),
                                                      tk::make<tavik::GlyphIcon>(forwardChevronGlyph())});
  row->mainAxisSize = tk::MainAxisSize::min;
  return row;
}

// The size shown here is the number of bytes kept, while the section header shows the size the
// exchange reported; the two can differ, as for a truncated body.
WidgetRef mitmHexRow(tk::BuildContext& context, const QString& label, const QString& title, const MitmBodyContent& content) {
  auto item = ListItem::open(mitmBodyText(label, tavik::BuildContextExtension::listTitleStyle(context)),
                             tk::make<MitmHexView>(title, content));
  item->trailing = mitmBytesTrailing(context, content.bytes.size());
  return item;
}

void mitmOpenFullText(tk::BuildContext& context, const QString& title, const MitmBodyContent& content) {
  auto page = tk::make<EditorPage>(title);
  page->text = content.text;
  page->language = content.language;
  page->schema = EditorSchema::config;
  tavik::BaseNavigator::push<bool>(context, page);
}

// The bytes come by value and are moved into the encoding task, so the copy does not depend on the
// page staying open. Base64 is plain ASCII, so fromLatin1 loses nothing; the text is about a third
// longer than the data.
QCoro::Task<void> mitmCopyBase64(QByteArray bytes) {
  auto encoding = compute([](const QByteArray& b) { return QString::fromLatin1(b.toBase64()); }, std::move(bytes));
  const QString text = co_await std::move(encoding);
  co_await dialogs().copy(text);
}

}  // namespace

WidgetRef MitmBodySection::build(tk::BuildContext& context) const {
  const AppLocalizations l10n = AppLocalizations::of(context);
  // The side view passes a body without bytes only when it is marked truncated, so this says that
  // the body was not kept. It returns early, with no hex row, since there is nothing to dump.
  if (content.bytes.isEmpty()) {
    auto note = tk::make<tk::Center>(mitmBodyText(l10n.httpBodyNotKept(), tavik::BuildContextExtension::listTitleStyle(context), 2));
    tavik::SectionOptions options;
    options.atTop = atTop;
    options.title = title;
    return tavik::generateSection({tk::make<tavik::DecorationListItem>(note)}, options);
  }
  auto header = tk::make<tavik::ListHeader>(title);
  header->subtitle = show(traffic(double(size))) + QStringLiteral(" · ") + mitmBodyTypeLabel(l10n, content, contentType);
  header->atTop = atTop;

  const tk::TextStyle titleStyle = tavik::BuildContextExtension::listTitleStyle(context);
  std::vector<WidgetRef> rows;
  switch (content.kind) {
    case MitmBodyKind::binary: rows.push_back(mitmHexRow(context, l10n.binaryData(), title, content)); break;
    case MitmBodyKind::image: {
      const double ratio = tk::MediaQuery::of(context).devicePixelRatio;
      // The last argument is the extent in device pixels: 240 logical px at a ratio of 2.75 give
      // 660.
      auto picture = tk::make<tk::MemoryImage>(content.bytes, kMitmImageExtent, mitmBodyText(l10n.binaryData(), titleStyle),
                                               int(std::lround(kMitmImageExtent * ratio)));
      rows.push_back(tk::make<tavik::DecorationListItem>(tk::make<tk::Center>(picture)));
      rows.push_back(mitmHexRow(context, l10n.hex(), title, content));
      break;
    }
    case MitmBodyKind::text: {
      // The handler holds its own copies of title and content, and is shared by the preview and
      // the row that shows the full text.
      const auto open = [&context, title = title, content = content] { mitmOpenFullText(context, title, content); };
      auto preview = tk::make<tavik::DecorationListItem>(mitmBodyText(content.preview, mitmMonoFootnote(context), 29));
      preview->onTap = open;
      rows.push_back(preview);
      // This compares the lengths of the strings, not what fits on screen. A preview that is cut
      // by the limit of 29 lines alone adds no row here, but a tap on it still opens the full
      // text.
      if (content.preview.size() < content.text.size()) {
        auto all = tk::make<tavik::DecorationListItem>(mitmBodyText(l10n.viewAll(), titleStyle));
        all->trailing = tk::make<tavik::GlyphIcon>(forwardChevronGlyph());
        all->onTap = open;
        rows.push_back(all);
      }
      rows.push_back(mitmHexRow(context, l10n.hex(), title, content));
      break;
    }
  }
  std::vector<WidgetRef> column{header, tavik::generateGroup(rows)};
  if (const std::optional<QString> footer = mitmBodyFooter(l10n, content)) column.push_back(tk::make<tavik::ListFooter>(*footer));
  auto col = tk::make<tk::Column>(std::move(column));
  col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  col->mainAxisSize = tk::MainAxisSize::min;
  return col;
}

WidgetRef MitmHexView::build(tk::BuildContext& context) const {
  const AppLocalizations l10n = AppLocalizations::of(context);
  tk::TextStyle style = mitmMonoFootnote(context);
  style.color = tavik::BuildContextExtension::colorScheme(context).onSurface;
  tk::TextPainter zero;
  zero.setStyle(style);
  zero.setText(QStringLiteral("0"));
  // The digit has to be measured at the scale the lines are drawn with; at a larger text scale an
  // unscaled width would promise more bytes per line than fit.
  zero.setTextScale(tk::MediaQuery::textScalerOf(context).factor);
  zero.layout();
  const double charWidth = zero.width(), lineHeight = zero.height();
  const tavik::ListInsets insets = tavik::ListInsets::of(context);
  // Takes off the same inset on both sides that the line builder below adds as padding.
  const double usable = tk::MediaQuery::of(context).size.width() - 2 * insets.outer;
  const QByteArray bytes = content.bytes;
  const int perLine = mitmHexPerLine(usable, charWidth, bytes.size());
  // Rounds up so that a partial last line counts: 100 bytes at 16 per line give 115 / 16 = 7
  // lines, the last with 4 bytes. No bytes give 0 lines.
  const int lines = int((bytes.size() + perLine - 1) / perLine);

  const double top = contentTopPadding(context);
  const double bottom = tavik::BuildContextExtension::bottomInset(context) + 16;
  std::vector<WidgetRef> head{tk::make<tk::SizedBox>(std::nullopt, top)};
  if (content.truncated) {
    tk::TextStyle muted = tavik::AppTextStyleExt::of(tavik::AppTextStyle::footnote, context);
    muted.color = tavik::BuildContextExtension::colorScheme(context).onSurfaceVariant;
    head.push_back(tk::make<tk::Padding>(tk::EdgeInsets{insets.outer, 0, insets.outer, 12}, tk::make<tk::Text>(l10n.httpBodyTruncated(), muted)));
  }
  auto headColumn = tk::make<tk::Column>(std::move(head));
  headColumn->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  headColumn->mainAxisSize = tk::MainAxisSize::min;
  // Only the lines the viewport reaches are formatted and built.
  auto list = tk::make<tk::SliverList>(
      [bytes, perLine, style, side = insets.outer](tk::BuildContext&, int index) -> WidgetRef {
        auto line = tk::make<tk::Text>(mitmHexLine(bytes, qint64(index) * perLine, perLine), style);
        line->maxLines = 1;
        // The list is given one fixed extent for its lines, the measured height plus 4, so a line
        // must not wrap to a second one.
        line->softWrap = false;
        return tk::make<tk::Padding>(tk::EdgeInsets{side, 0, side, 0}, line);
      },
      lines, lineHeight + 4);
  std::vector<WidgetRef> slivers{tk::make<tk::SliverToBoxAdapter>(headColumn), list,
                                 tk::make<tk::SliverToBoxAdapter>(tk::make<tk::SizedBox>(std::nullopt, bottom))};
  // The physics let the page be dragged even when the dump is shorter than the viewport.
  auto view = tk::make<tk::Scrollable>(
      [slivers = std::move(slivers)](tk::BuildContext&, tk::ScrollPosition& p) -> WidgetRef { return tk::make<tk::Viewport>(&p, slivers); },
      nullptr, std::make_shared<tk::AlwaysScrollableScrollPhysics>(nullptr));

  auto page = tk::make<Scaffold>(view);
  page->title = title;
  tavik::PopupMenuItem copy;
  copy.label = l10n.copyAsBase64();
  // Both closures hold the byte array, but QByteArray shares its data, so the body itself is not
  // duplicated. For a truncated body this copies the part that was kept.
  copy.onTap = [bytes] { appRuns().safeRun([bytes] { return mitmCopyBase64(bytes); }); };
  page->menuItems = {copy};
  return page;
}

}  // namespace ov
