/*
 * Adapts the generic edit page to plain texts and connects it to a settings row. The row reads the
 * current list, opens the page with it and writes back what the page returns if it differs. Within
 * the page, adding or editing a value goes through the entry dialog, while quick edit handles the
 * list as one text; both are given the same maximum length and validator, so a limit changed for
 * one has to reach the other.
 */
#include "app/common/ui/form/list_edit_view.h"

#include "app/common/ui/entry_dialog.h"
#include "app/common/form/edit_view_logic.h"
#include "app/common/ui/form/edit_view.h"
#include "app/common/ui/editor/editor_page.h"
#include "app/common/ui/form/quick_edit.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

tk::Future<std::optional<QString>> showListEntryDialog(tk::BuildContext& context, const QList<QString>& entries,
                                                       const std::optional<QString>& value, int maxLength,
                                                       ListItemValidator itemValidator) {
  const AppLocalizations t = AppLocalizations::of(context);
  // Everything is captured by value because the dialog runs these closures after this function has
  // returned. One check serves both the issue shown and the value returned, so the two cannot
  // disagree.
  const auto check = [entries, value, maxLength, itemValidator, t](const QString& text) {
    return checkListEntry(text, entries, value, maxLength, itemValidator, t);
  };
  EntryField field{t.value(), value.value_or(QString()), [check](const QString& text) { return check(text).issue; }};
  // The result is the value the check parsed, which may differ from the typed text; the raw text
  // is used only when the check yields none.
  auto dialog = EntryDialog::of<QString>(value ? t.edit() : t.add(), field, maxLength,
                                         [check](const QString& text) { return check(text).value.value_or(text); });
  return dialogs().showCommonDialog<QString>(dialog, &context);
}

WidgetRef ListEditView::build(tk::BuildContext&) const {
  EditViewFlavour<QString> f;
  // The text is its own identity, so equal entries share one id.
  f.idOf = [](const QString& s) { return s; };
  const auto titles = titleBuilder;
  f.titleOf = [titles](tk::BuildContext& c, const QString& s) -> WidgetRef {
    return titles ? titles(c, s) : WidgetRef(tk::make<tk::Text>(s));
  };
  const auto subtitles = subtitleBuilder;
  const ListItemValidator validator = itemValidator;
  f.subtitleOf = [subtitles, validator](tk::BuildContext& c, const QString& s) -> WidgetRef {
    // A stored value the validator refuses shows why until it is fixed.
    if (validator) {
      // An empty message does not count as a refusal here, and the caller's subtitle is shown
      // instead.
      if (const auto message = validator(s); message && !message->isEmpty()) {
        auto text = tk::make<tk::Text>(*message);
        tk::TextStyle style;
        style.color = tavik::BuildContextExtension::colorScheme(c).error;
        text->style = style;
        return text;
      }
    }
    return subtitles ? subtitles(c, s) : nullptr;
  };
  const int max = maxLength;
  f.ask = [max, validator](tk::BuildContext& c, const QList<QString>& entries, const std::optional<QString>& edited) {
    return showListEntryDialog(c, entries, edited, max, validator);
  };
  // Replaces by value, not by position: with a, b, a, editing a to c gives c, b, c. The input list
  // is left unchanged and order is kept.
  f.replace = [](const QList<QString>& entries, const QString& edited, const QString& result) {
    QList<QString> out = entries;
    for (QString& e : out)
      if (e == edited) e = result;
    return out;
  };
  const QString pageTitle = title;
  f.quickEdit = [max, validator, pageTitle](tk::BuildContext& c, const QList<QString>& entries, std::function<void(QList<QString>)> apply) {
    // The page is created once and captured, so the sheet's builder returns the same widget
    // whenever it runs.
    auto page = quickEditPage(listQuickEditApply(max, [apply](QList<QString> items) -> QCoro::Task<void> {
                                apply(std::move(items));
                                co_return;
                              }, validator),
                              listQuickEditText(entries), pageTitle);
    showNestedExtend<tk::RouteResult>(c, [page](tk::BuildContext&) -> WidgetRef { return page; });
  };
  // Must carry a QList<QString>, the result type `ConfigListEditItemState` asks for when it opens
  // the page.
  f.resultOf = [](const QList<QString>& entries) { return tk::RouteResult(entries); };
  auto view = tk::make<EditView<QString>>(title, items, std::move(f));
  view->description = description;
  return view;
}

std::unique_ptr<tk::StateBase> ConfigListEditItem::createState() const { return std::make_unique<ConfigListEditItemState>(); }

WidgetRef ConfigListEditItemState::build(tk::BuildContext& context) {
  const auto& w = widget();
  // `listOf` must be set, as it is called on each build without a check.
  const QList<QString> current = w.listOf(_watches, context);
  const AppLocalizations t = AppLocalizations::of(context);
  auto view = tk::make<ListEditView>(w.title, current, w.maxLength);
  view->description = w.description;
  view->itemValidator = w.itemValidator;
  if (w.subtitleOf) {
    view->subtitleBuilder = [of = w.subtitleOf](tk::BuildContext&, const QString& s) -> WidgetRef {
      const auto text = of(s);
      return text ? WidgetRef(tk::make<tk::Text>(*text)) : nullptr;
    };
  }
  auto row = tk::make<ListItem>(tk::make<tk::Text>(w.title));
  row->subtitle = tk::make<tk::Text>(w.summary.value_or(listSummaryOf(current, t)));
  row->leading = w.leading;
  row->trailing = tk::make<tavik::GlyphIcon>(forwardChevronGlyph());
  // The tap keeps the list this build read, and the result is compared with that copy. Opened with
  // a, b, saving a, b writes nothing, while b, a is written because order counts. `onChanged` is
  // looked up when the page closes, so the configuration current at that moment receives the list.
  row->onTap = [this, view, current] {
    _guard.then(showNestedExtend<QList<QString>>(this->context(), [view](tk::BuildContext&) -> WidgetRef { return view; }),
                [this, current](const std::optional<QList<QString>>& list) {
                  // Only a saved list that differs is written.
                  if (!list || *list == current) return;
                  if (widget().onChanged) widget().onChanged(*list);
                });
  };
  return row;
}

}  // namespace ov
