/*
 * Edits an ordered list of text pairs on an entry page and asks for a single pair in a form sheet.
 * MapEditView::build fills an EditViewFlavour with callbacks, and its ask callback gathers the
 * keys in use and opens the sheet through showMapEntryForm. The sheet's state holds both text
 * controllers, checks them with issue() and pops an InputPair, which the route result carries back
 * to the future that ask returned. The quickEdit callback goes round the sheet: it shows the whole
 * list as text and hands the parsed pairs to apply.
 */
#include "app/common/ui/form/map_edit_view.h"

#include "app/common/ui/entry_dialog.h"
#include "app/common/ui/editor/editor_page.h"
#include "app/common/ui/form/edit_view.h"
#include "app/common/ui/form/form_page.h"
#include "app/common/ui/form/form_row.h"
#include "app/common/ui/form/quick_edit.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/sheets/sheet.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

tk::Future<std::optional<InputPair>> showMapEntryForm(tk::BuildContext& context, const std::optional<InputPair>& entry,
                                                      QSet<QString> takenKeys, int keyMaxLength, int valueMaxLength,
                                                      bool ignoreKeyCase) {
  tk::Completer<std::optional<InputPair>> done;
  // The builder can run after this function has returned, so it captures copies; a captured
  // reference to entry could be dangling by then.
  tavik::showFormSheet(context, [=](tk::BuildContext&) -> WidgetRef {
    return tk::make<_MapEntryForm>(entry, takenKeys, keyMaxLength, valueMaxLength, ignoreKeyCase);
  }).then([done](const tk::RouteResult& r) mutable {
    // The pointer form of any_cast gives null instead of throwing when the result holds no
    // InputPair, which turns any other way of closing into nullopt.
    const InputPair* pair = std::any_cast<InputPair>(&r);
    done.complete(pair ? std::optional(*pair) : std::nullopt);
  });
  return done.future();
}

std::unique_ptr<tk::StateBase> _MapEntryForm::createState() const { return std::make_unique<_MapEntryFormState>(); }

// The controllers are filled here and not in build, so a rebuild never overwrites what has been
// typed. Without an entry both start empty.
void _MapEntryFormState::initState() {
  if (widget().entry) {
    _key.setText(widget().entry->first);
    _value.setText(widget().entry->second);
  }
}

// Recomputed from the live texts at each call, with nothing cached. MapEditView's takenKeys still
// contains the key being edited, so that original key is passed beside the set.
std::optional<MapEntryIssue> _MapEntryFormState::issue() const {
  const auto& w = widget();
  return mapEntryIssueOf(_key.text(), _value.text(), w.takenKeys,
                         w.entry ? std::optional(w.entry->first) : std::nullopt, w.ignoreKeyCase,
                         AppLocalizations::of(const_cast<_MapEntryFormState*>(this)->context()));
}

void _MapEntryFormState::handleSubmit() {
  if (issue()) {
    // Stays true from the first refused submit on; from then build shows the issue and each
    // keystroke refreshes it.
    setState([&] { _submitted = true; });
    return;
  }
  tavik::BuildContextExtension::safeNestedPop(context(), tk::RouteResult(InputPair{_key.text().trimmed(), _value.text().trimmed()}));
}

WidgetRef _MapEntryFormState::build(tk::BuildContext& context) {
  const auto& w = widget();
  const AppLocalizations t = AppLocalizations::of(context);
  // A fresh form has no error marks although both fields are required; they wait for the first
  // refused submit.
  const std::optional<MapEntryIssue> current = _submitted ? issue() : std::nullopt;
  const auto changed = [this](const QString&) {
    if (_submitted) setState();
  };
  auto key = tk::make<FormRowTextField>();
  key->controller = &_key;
  key->hintText = t.required();
  key->inputFormatters = TextInputLimits::limit(w.keyMaxLength);
  key->autofocus = true;
  key->onChanged = changed;
  // Enter walks through the form: from the key to the value, and from the value to the same
  // handleSubmit as the save button.
  key->onSubmitted = [this](const QString&) { _valueFocus.requestFocus(); };
  auto keyRow = tk::make<FormRow>(t.key());
  keyRow->trailing = key;
  keyRow->hasError = current && current->field == MapEntryField::key;
  auto value = tk::make<FormRowTextField>();
  value->controller = &_value;
  value->focusNode = &_valueFocus;
  value->hintText = t.required();
  value->inputFormatters = TextInputLimits::limit(w.valueMaxLength);
  value->onChanged = changed;
  value->onSubmitted = [this](const QString&) { handleSubmit(); };
  auto valueRow = tk::make<FormRow>(t.value());
  valueRow->trailing = value;
  valueRow->hasError = current && current->field == MapEntryField::value;
  auto page = tk::make<FormPage>(w.entry ? t.edit() : t.add(),
                                 std::vector<WidgetRef>{tavik::generateSection({keyRow, valueRow}, {.atTop = true, .footer = std::nullopt, .last = true, .title = std::nullopt})});
  page->saveLabel = t.confirm();
  page->onSave = [this] { handleSubmit(); };
  if (current) page->error = current->message;
  return page;
}

WidgetRef MapEditView::build(tk::BuildContext&) const {
  EditViewFlavour<InputPair> f;
  f.idOf = [](const InputPair& p) { return p.first; };
  // The builders and limits are copied into locals so that the callbacks hold their own values and
  // not a pointer to this widget.
  const auto titles = titleBuilder;
  f.titleOf = [titles](tk::BuildContext& c, const InputPair& p) -> WidgetRef {
    return titles ? titles(c, p) : WidgetRef(tk::make<tk::Text>(p.first));
  };
  const auto subtitles = subtitleBuilder;
  f.subtitleOf = [subtitles](tk::BuildContext& c, const InputPair& p) -> WidgetRef {
    return subtitles ? subtitles(c, p) : WidgetRef(tk::make<tk::Text>(p.second));
  };
  const int keyMax = keyMaxLength, valueMax = valueMaxLength;
  f.ask = [keyMax, valueMax](tk::BuildContext& c, const QList<InputPair>& entries, const std::optional<InputPair>& edited) {
    QSet<QString> taken;
    // The edited pair's own key goes in too; issue() passes the original key along for that case.
    for (const InputPair& p : entries) taken.insert(p.first);
    return showMapEntryForm(c, edited, taken, keyMax, valueMax);
  };
  f.replace = [](const QList<InputPair>& entries, const InputPair& edited, const InputPair& result) {
    // The pair is looked up by its old key, because the form may have changed the key in result.
    return replaceMapEntry(entries, edited.first, result);
  };
  const QString pageTitle = title;
  f.quickEdit = [keyMax, valueMax, pageTitle](tk::BuildContext& c, const QList<InputPair>& entries,
                                              std::function<void(QList<InputPair>)> apply) {
    // Wraps the plain apply callback in a coroutine, the shape mapQuickEditApply is given here;
    // the body awaits nothing.
    auto page = quickEditPage(mapQuickEditApply(keyMax, valueMax, [apply](QList<InputPair> pairs) -> QCoro::Task<void> {
                                apply(std::move(pairs));
                                co_return;
                              }),
                              mapQuickEditText(entries), pageTitle);
    // The route's own result is ignored, since edits come back through apply.
    showNestedExtend<tk::RouteResult>(c, [page](tk::BuildContext&) -> WidgetRef { return page; });
  };
  f.resultOf = [](const QList<InputPair>& entries) { return tk::RouteResult(entries); };
  auto view = tk::make<EditView<InputPair>>(title, map, std::move(f));
  view->description = description;
  return view;
}

}  // namespace ov
