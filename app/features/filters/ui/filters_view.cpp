/*
 * Shows the stored filters as an editable list and opens a form sheet to add or change one. The
 * list page reads the filters from the settings provider, and each change goes the same way: read
 * the current list, derive a new one with the functions of filter_edits, write it back. The form
 * checks its texts locally first and then asks checkRegex about the expression; it closes with the
 * finished filter as the route's result, and the list page stores it.
 */
#include "app/features/filters/ui/filters_view.h"

#include "app/common/l10n_labels.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/entry_dialog.h"
#include "app/common/ui/rows/list_item.h"
#include "app/common/form/filter.h"
#include "app/common/ui/form/filter_regex_text.h"
#include "app/common/ui/form/form_page.h"
#include "app/common/ui/form/form_row.h"
#include "app/common/ui/form/list_editor_page.h"
#include "app/common/ui/state_scope.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/controls/checkbox.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/sheets/sheet.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

namespace {

QList<Filter> storedFiltersOf(ProviderContainer& container) { return container.read(appSettingProvider).filters; }

// Replaces the filters inside the current settings and leaves the other settings as the notifier
// holds them.
void saveFiltersOf(ProviderContainer& container, QList<Filter> filters) {
  container.notifier(appSettingProvider).update([filters = std::move(filters)](AppSettingProps p) {
    p.filters = filters;
    return p;
  });
}

// One filter: its label on one line (the whole of it as a tooltip), its expression below, and
// the check box of its selection.
WidgetRef filterItemOf(const Filter& filter, bool selectionMode, bool selected, std::function<void()> toggle,
                       std::function<void()> edit) {
  const QString shown = shownFilterLabel(filter.label);
  auto label = tk::make<tk::Text>(shown);
  label->maxLines = 1;
  label->overflow = tk::TextOverflow::ellipsis;
  auto item = tk::make<ListItem>(tk::make<tavik::Tooltip>(shown, label));
  item->subtitle = tk::make<FilterRegexText>(filter.regex);
  // The checkbox's new value is ignored, because toggle flips the selection that the list page
  // keeps.
  item->trailing = tk::make<tavik::Checkbox>(selected, [toggle](bool) { toggle(); });
  // While selecting, a tap on the row toggles it too; otherwise it opens the form.
  item->onTap = selectionMode ? toggle : edit;
  return item;
}

}  // namespace

// Sends the expression as a list of one, so its issue, if there is one, is found under key 0. An
// empty expression is not sent, and no answer at all counts as no issue.
QCoro::Task<std::optional<QString>> coreFilterRegexIssue(QString regex) {
  if (regex.isEmpty()) co_return std::nullopt;
  QList<QString> one;
  one.append(std::move(regex));
  const std::optional<OrderedMap<qint64, QString>> issues = co_await checkFilters(StateScope::rootContainer(), std::move(one));
  if (!issues) co_return std::nullopt;
  if (const QString* message = issues->find(0)) co_return *message;
  co_return std::nullopt;
}

std::unique_ptr<tk::StateBase> FiltersView::createState() const { return std::make_unique<FiltersViewState>(); }

// Without a filter this adds, and `former` stays empty; with one it edits, and `former` remembers
// the label to replace even if the form changes it. The labels of the others are taken once, when
// the sheet opens.
void FiltersViewState::handleAddOrUpdate(std::optional<Filter> filter) {
  const std::optional<QString> former = filter ? std::optional(filter->label) : std::nullopt;
  ProviderContainer* container = &StateScope::containerOf(context());
  QSet<QString> others = otherFilterLabels(storedFiltersOf(*container), former);
  const FilterRegexCheck check = widget().checkRegex;
  _guard.then(tavik::showFormSheet(context(), [filter, others, check](tk::BuildContext&) -> WidgetRef {
                return tk::make<_FilterForm>(filter, others, check);
              }),
              [container, former](const tk::RouteResult& r) {
                // The pointer form of any_cast gives null when the sheet was dismissed without a
                // filter, and then nothing is stored. The list is read again here, so changes made
                // while the sheet was open are kept.
                if (const Filter* done = std::any_cast<Filter>(&r))
                  saveFiltersOf(*container, withFilter(storedFiltersOf(*container), former, *done));
              });
}

WidgetRef FiltersViewState::build(tk::BuildContext& context) {
  const AppLocalizations t = AppLocalizations::of(context);
  auto itemsOf = [](StateWatches& watches, tk::BuildContext& c) -> std::optional<QList<Filter>> {
    return watches.watch(c, appSettingProvider).filters;
  };
  auto row = [this](tk::BuildContext&, StateWatches&, const Filter& filter, int, bool selectionMode, bool selected,
                    std::function<void()> toggle) {
    return filterItemOf(filter, selectionMode, selected, std::move(toggle), _guard.bind([this, filter] { handleAddOrUpdate(filter); }));
  };
  // The label serves as the key of an item, and so onDelete receives a set of labels.
  auto page = tk::make<ListEditorPage<Filter, QString>>(t.filters(), itemsOf, row, [](const Filter& f) { return f.label; });
  page->emptyText = t.nullTip(t.filters());
  page->searchTextsOf = [](const Filter& f) { return SearchTexts{f.label, f.regex}; };
  page->onAdd = _guard.bind([this] { handleAddOrUpdate(std::nullopt); });
  ProviderContainer* container = &StateScope::containerOf(context);
  // Reads the stored list when the move happens, not when the page was built.
  page->onReorder = [container](int from, int to) { saveFiltersOf(*container, withFilterMoved(storedFiltersOf(*container), from, to)); };
  page->onDelete = [container](const QSet<QString>& labels) {
    saveFiltersOf(*container, withoutFilters(storedFiltersOf(*container), labels));
  };
  return page;
}

std::unique_ptr<tk::StateBase> _FilterForm::createState() const { return std::make_unique<_FilterFormState>(); }

// Only an edit fills the fields; a new filter starts with both empty.
void _FilterFormState::initState() {
  if (const auto& f = widget().filter) {
    _labelController.setText(f->label);
    _regexController.setText(f->regex);
  }
}

// Uses the last stored verdict on the expression and does not ask for a new one, so it is cheap
// enough to run on each build.
std::optional<FilterIssue> _FilterFormState::issue() {
  return filterIssueOf(_labelController.text(), _regexController.text(), widget().otherLabels, _regexIssue,
                       AppLocalizations::of(context()));
}

void _FilterFormState::handleSubmit() {
  // A second submit, by the keyboard or the save button, is ignored while a check is running.
  if (_submitting) return;
  // A refused expression still counts as an issue here, so it is not checked again until the field
  // changes and clears _regexIssue.
  if (issue()) {
    setState([&] { _showIssues = true; });
    return;
  }
  // What is checked and stored is the trimmed text: " HK " becomes "HK".
  const Filter filter{_labelController.text().trimmed(), _regexController.text().trimmed()};
  setState([&] { _submitting = true; });
  _guard.run(submit(filter));
}

QCoro::Task<void> _FilterFormState::submit(Filter filter) {
  // Taken before the await and tested after it, since the form may be closed while the check runs.
  const auto token = _guard.token();
  const FilterRegexCheck check = widget().checkRegex;
  std::optional<QString> answer;
  // A failure is kept and thrown again at the end, so that _submitting is reset first and the form
  // can be used again.
  std::exception_ptr failure;
  try {
    if (check) answer = co_await check(filter.regex);
  } catch (...) {
    failure = std::current_exception();
  }
  if (token) {
    setState([&] {
      _submitting = false;
      // Turned on so that a refusal shows up at once, even if no issue was visible before.
      _showIssues = true;
      _regexIssue = answer;
    });
  }
  // The guard shows the failure; the form stays open with what was typed.
  if (failure) std::rethrow_exception(failure);
  // Closes the form only if it is still there and the expression was accepted. Without a
  // checkRegex the answer stays empty, and the form closes straight away.
  if (token && !answer) tavik::BuildContextExtension::safeNestedPop(context(), tk::RouteResult(filter));
}

WidgetRef _FilterFormState::build(tk::BuildContext& context) {
  const AppLocalizations t = AppLocalizations::of(context);
  // No issue is shown before the first submit; from then on it is worked out anew on each build
  // and disappears once the text is corrected.
  const std::optional<FilterIssue> current = _showIssues ? issue() : std::nullopt;

  auto label = tk::make<FormRowTextField>();
  label->controller = &_labelController;
  label->hintText = t.required();
  label->inputFormatters = TextInputLimits::limit(_FilterForm::kLabelMaxLength);
  label->autofocus = !widget().filter;
  label->textInputAction = tk::TextInputAction::next;
  // Before issues are shown the label does not affect what build draws, so no rebuild is needed.
  label->onChanged = [this](const QString&) {
    if (_showIssues) setState();
  };
  label->onSubmitted = [this](const QString&) { _regexFocus.requestFocus(); };
  auto labelRow = tk::make<FormRow>(t.label());
  labelRow->trailing = label;
  // There is one current issue at a time, so at most one of the two rows is marked: an empty label
  // hides a problem with the expression until it is filled in.
  labelRow->hasError = current && current->field == FilterField::label;

  auto regex = tk::make<FormRowTextField>();
  regex->controller = &_regexController;
  regex->focusNode = &_regexFocus;
  regex->hintText = QStringLiteral("(?i)hk|hong\\s*kong");
  regex->inputFormatters = TextInputLimits::limit(_FilterForm::kRegexMaxLength);
  regex->autocorrect = false;
  regex->textInputAction = tk::TextInputAction::done;
  // A refused expression can be corrected: its verdict goes with the change.
  regex->onChanged = [this](const QString&) {
    setState([&] { _regexIssue.reset(); });
  };
  regex->onSubmitted = [this](const QString&) { handleSubmit(); };
  auto regexRow = tk::make<FormRow>(t.regex());
  regexRow->trailing = regex;
  regexRow->hasError = current && current->field == FilterField::regex;

  auto page = tk::make<FormPage>(widget().filter ? t.edit() : t.add(),
                                 std::vector<WidgetRef>{tavik::generateSection(
                                     {labelRow, regexRow}, {.atTop = true, .footer = std::nullopt, .last = true, .title = std::nullopt})});
  page->onSave = [this] { handleSubmit(); };
  page->isLoading = _submitting;
  if (current) page->error = current->message;
  return page;
}

}  // namespace ov
