/*
 * Edits one condition on a draft and writes to the list's filter only on submit. The state asks
 * the access for a session when it starts and pairs it with a text controller: field and operator
 * live in the session, the typed value in the controller. Taps and text changes rebuild the
 * dialog, which asks the session again for suggestions and a count. Submitting cleans the text,
 * hands it to the session and closes the dialog; cancelling closes it with the filter untouched.
 */
#include "app/features/connection/ui/condition_dialog.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/dialogs.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/buttons/tonal_button.h"
#include "app/tavik_ui/dialogs/alert_dialog.h"
#include "app/tavik_ui/fields/text_field.h"
#include "app/tavik_ui/press/card.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/text/text_editing.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/semantics.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

namespace {

QColor choiceFill(tk::BuildContext& context) {
  return tavik::SurfaceLevelExt::colorOf(tavik::SurfaceContext::raisedSurfaceLevel(context),
                                         tavik::BuildContextExtension::colorScheme(context));
}

// A title in the footnote style above its child.
WidgetRef section(tk::BuildContext& context, const QString& title, WidgetRef child) {
  tk::TextStyle style = tavik::AppTextStyleExt::of(tavik::AppTextStyle::footnote, context);
  style.color = tavik::BuildContextExtension::colorScheme(context).onSurfaceVariant;
  auto col = tk::make<tk::Column>(std::vector<WidgetRef>{
      tk::make<tk::Padding>(tk::EdgeInsets{4, 0, 0, 6}, tk::make<tk::Text>(title, style)), std::move(child)});
  col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  col->mainAxisSize = tk::MainAxisSize::min;
  return col;
}

// One of a mutually exclusive group: the primary colour when selected, and then no tap.
WidgetRef choice(tk::BuildContext& context, const QString& label, bool selected, std::function<void()> onTap) {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  tk::TextStyle style = tavik::AppTextStyleExt::of(tavik::AppTextStyle::subheadline, context, selected);
  style.color = selected ? scheme.onPrimary : scheme.onSurface;
  auto text = tk::make<tk::Text>(label, style);
  text->maxLines = 1;
  const double height = tavik::TonalButtonSizeExt::extentOf(tavik::TonalButtonSize::section);
  auto card = tk::make<tavik::Card>(
      tk::make<tk::SizedBox>(std::nullopt, height, tk::make<tk::Center>(tk::make<tk::FittedBox>(tk::BoxFit::scaleDown, text))));
  card->radius = height / 2;
  card->padding = tk::EdgeInsets{8, 0, 8, 0};
  card->color = selected ? scheme.primary : choiceFill(context);
  // Without a callback, a tap on the chosen field can't run chooseField again and make its draft
  // anew for no change.
  if (!selected) card->onPressed = std::move(onTap);
  card->inert = selected;
  tk::SemanticsProperties props;
  props.checked = selected;
  props.isSelected = selected;
  return tk::make<tk::Semantics>(props, card);
}

// Cuts the choices into rows of equal shares. The four operators make two rows of two; five fields
// go three a row, as 3 + 2, and the two in the last row widen to fill it. An empty list gives an
// empty column.
WidgetRef choiceGrid(std::vector<WidgetRef> choices) {
  const int perRow = ConditionDialog::choicesPerRow(int(choices.size()));
  std::vector<WidgetRef> rows;
  for (size_t i = 0; i < choices.size(); i += size_t(perRow)) {
    std::vector<WidgetRef> row;
    for (size_t j = i; j < std::min(choices.size(), i + size_t(perRow)); ++j) {
      if (j > i) row.push_back(tk::make<tk::SizedBox>(8.0, std::nullopt));
      row.push_back(tk::make<tk::Expanded>(choices[j]));
    }
    if (!rows.empty()) rows.push_back(tk::make<tk::SizedBox>(std::nullopt, 8.0));
    rows.push_back(tk::make<tk::Row>(std::move(row)));
  }
  auto col = tk::make<tk::Column>(std::move(rows));
  col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  col->mainAxisSize = tk::MainAxisSize::min;
  return col;
}

WidgetRef suggestion(tk::BuildContext& context, const QString& value, const QString& count, std::function<void()> onTap) {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  auto text = tk::make<tk::Text>(value, tavik::AppTextStyleExt::of(tavik::AppTextStyle::footnote, context));
  text->maxLines = 1;
  text->overflow = tk::TextOverflow::ellipsis;
  tk::TextStyle countStyle = tavik::AppTextStyleExt::of(tavik::AppTextStyle::footnote, context);
  countStyle.color = scheme.onSurfaceVariant;
  countStyle.tabularFigures = true;
  // Only the value is flexible: when the chip is too narrow, the value is cut with an ellipsis and
  // the count stays whole.
  auto row = tk::make<tk::Row>(std::vector<WidgetRef>{tk::make<tk::Flexible>(text), tk::make<tk::SizedBox>(6.0, std::nullopt),
                                                      tk::make<tk::Text>(count, countStyle)});
  row->mainAxisSize = tk::MainAxisSize::min;
  const double height = tavik::TonalButtonSizeExt::extentOf(tavik::TonalButtonSize::compact);
  auto card = tk::make<tavik::Card>(tk::make<tk::SizedBox>(std::nullopt, height, tk::make<tk::Align>(tk::Alignment::center(), row, 1.0)));
  card->radius = height / 2;
  card->padding = tk::EdgeInsets{12, 0, 12, 0};
  card->color = choiceFill(context);
  card->onPressed = std::move(onTap);
  return card;
}

// Holds what must survive rebuilds: the session and the text controller. The session refers to the
// list's controller without owning it, so that controller has to outlive the dialog.
class _ConditionDialogState final : public tk::State<ConditionDialog> {
 public:
  void initState() override {
    // Made once, so rebuilds keep the chosen field and operator. Without a source it starts on the
    // first field with "contains"; with a facet filter that maps to a field it starts as "equals"
    // on that field, with the filter's value.
    _session = widget().access->draft(widget().editing);
    _value = std::make_unique<tk::TextEditingController>(_session->initialValue);
    // Typing and tapped suggestions both change the controller, so one listener refreshes the
    // suggestions, the count and the submit button for either.
    _valueListener = _value->addListener([this] { if (mounted()) setState(); });
  }
  void dispose() override {
    // Removed while the controller still exists, as the callback refers to this state.
    _value->removeListener(_valueListener);
    _value.reset();
  }

  WidgetRef build(tk::BuildContext& context) override {
    const AppLocalizations l10n = AppLocalizations::of(context);
    const ConditionFilterAccess& access = *widget().access;
    const QList<QString> fields = access.fieldLabels();
    std::vector<WidgetRef> fieldChoices;
    // The index is captured by value because the tap comes after the loop has ended. chooseField
    // runs inside setState, so the rebuild that follows sees the new field's draft; the typed text
    // and the operator stay as they are.
    for (int i = 0; i < fields.size(); ++i)
      fieldChoices.push_back(choice(context, fields[i], i == _session->field, [this, i] { setState([&] { _session->chooseField(i); }); }));
    std::vector<WidgetRef> operatorChoices;
    for (ConditionOperator op : kConditionOperators)
      operatorChoices.push_back(
          choice(context, conditionOperatorLabel(op), op == _session->op, [this, op] { setState([&] { _session->op = op; }); }));
    auto field = tk::make<tavik::TextField>(_value.get());
    field->autofocus = true;
    field->textInputAction = tk::TextInputAction::done;
    field->onSubmitted = [this](const QString&) { submit(); };

    std::vector<WidgetRef> body{section(context, l10n.conditionField(), choiceGrid(std::move(fieldChoices))),
                                tk::make<tk::SizedBox>(std::nullopt, 16.0),
                                section(context, l10n.condition(), choiceGrid(std::move(operatorChoices))),
                                tk::make<tk::SizedBox>(std::nullopt, 16.0), section(context, l10n.value(), field),
                                tk::make<tk::SizedBox>(std::nullopt, 16.0)};
    const auto suggestions = _session->suggestionsOf(_value->text());
    if (!suggestions.isEmpty()) {
      std::vector<WidgetRef> chips;
      for (const auto& [value, count] : suggestions)
        chips.push_back(suggestion(context, value, conditionCountText(count), [this, value = value] {
          // Replaces the whole text and puts the caret at its end. Nothing is submitted yet, so
          // the operator can still be changed.
          _value->setValue(tk::TextEditingValue{value, tk::TextSelection::collapsed(int(value.size()))});
        }));
      body.push_back(section(context, access.valuesInText(fields.value(_session->field)), tk::make<ChipWrap>(std::move(chips))));
      body.push_back(tk::make<tk::SizedBox>(std::nullopt, 12.0));
    }
    const QString draft = conditionDraftValue(_value->text());
    // With nothing usable typed, as with a lone pair of double quotes, there is no condition to
    // try, so the count is what the draft already shows. Otherwise the condition is counted
    // without being added.
    const qsizetype count = draft.isEmpty() ? _session->shown() : _session->countWith(draft, _session->op);
    body.push_back(tk::make<tk::Text>(access.shownText(conditionCountText(count)),
                                      tavik::AppTextStyleExt::of(tavik::AppTextStyle::subheadline, context, true)));
    tk::TextStyle tipStyle = tavik::AppTextStyleExt::of(tavik::AppTextStyle::footnote, context);
    tipStyle.color = tavik::BuildContextExtension::colorScheme(context).onSurfaceVariant;
    body.push_back(tk::make<tk::SizedBox>(std::nullopt, 4.0));
    body.push_back(tk::make<tk::Text>(access.conditionTip(), tipStyle));
    auto col = tk::make<tk::Column>(std::move(body));
    col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    col->mainAxisSize = tk::MainAxisSize::min;

    auto dialog = tk::make<tavik::AlertDialog>(_session->editing ? l10n.editCondition() : l10n.addCondition(), col, true);
    dialog->actions.push_back(tk::make<tavik::TextButton>([this] { tk::Navigator::of(this->context()).pop(); },
                                                          tk::make<tk::Text>(l10n.cancel())));
    std::function<void()> onSubmit;
    // An empty function leaves the button without an action while the draft is empty. The text
    // field's own submit does not pass through here, which is why submit() checks again.
    if (!draft.isEmpty()) onSubmit = [this] { submit(); };
    dialog->actions.push_back(tk::make<tavik::TextButton>(onSubmit, tk::make<tk::Text>(_session->editing ? l10n.save() : l10n.add())));
    return dialog;
  }

 private:
  // Adds a condition or replaces the edited one through the session, then closes. Saving an edit
  // that changed nothing leaves the filter alone but still closes the dialog, so an untouched
  // facet filter on a field stays a facet filter and isn't turned into an equal condition.
  void submit() {
    const QString draft = conditionDraftValue(_value->text());
    if (draft.isEmpty()) return;
    _session->submit(draft, _session->op);
    tk::Navigator::of(context()).pop();
  }

  std::unique_ptr<ConditionDraftSession> _session;
  std::unique_ptr<tk::TextEditingController> _value;
  tk::ListenerId _valueListener = 0;
};

}  // namespace

std::unique_ptr<tk::StateBase> ConditionDialog::createState() const { return std::make_unique<_ConditionDialogState>(); }

void showConditionDialog(tk::BuildContext& context, std::shared_ptr<ConditionFilterAccess> access,
                         std::optional<ConditionFilterAccess::Source> editing) {
  // The widget takes over the access pointer, so the dialog keeps the access alive after the
  // caller returns.
  dialogs().showCommonDialog<bool>(tk::make<ConditionDialog>(std::move(access), std::move(editing)), &context);
}

}  // namespace ov
