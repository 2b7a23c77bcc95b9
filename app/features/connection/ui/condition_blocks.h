#pragma once

// The condition block under a list's filter row: one row per field of removable chips (the
// conditions and facet filters on it, alternatives joined by "or"), a row per excluding
// condition, rows of facet filters that map to no field, and a footer with "Clear all".
// Also what every filter view needs of a ConditionFilterController, whatever its record type
// (ConditionFilterAccess). Needs: the controller, through ConditionFilterAccess::of.

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

#include "app/common/l10n_labels.h"
#include "app/features/connection/condition_filters.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/render_object_widget.h"

namespace ov {

// The condition dialog's four operators, in menu order.
enum class ConditionOperator { contains, notContains, equals, notEquals };
inline constexpr ConditionOperator kConditionOperators[] = {ConditionOperator::contains, ConditionOperator::notContains,
                                                            ConditionOperator::equals, ConditionOperator::notEquals};
ConditionOperator conditionOperatorOf(ConditionMatch match, bool excludes);
ConditionMatch matchOf(ConditionOperator op);
bool excludesOf(ConditionOperator op);
QString conditionOperatorLabel(ConditionOperator op);

// The draft the condition dialog keeps for one field: its counts, suggestions and submission.
class ConditionDraftSession {
 public:
  virtual ~ConditionDraftSession() = default;
  int field = 0;  // index into the access's fieldLabels()
  ConditionOperator op = ConditionOperator::contains;
  QString initialValue;
  bool editing = false;
  // Another field: its draft is made again from the records offered now.
  virtual void chooseField(int index) = 0;
  virtual qsizetype shown() const = 0;
  // What the list would show with (field, value, op) added.
  virtual qsizetype countWith(const QString& value, ConditionOperator op) const = 0;
  virtual QList<std::pair<QString, qsizetype>> suggestionsOf(const QString& text) const = 0;
  // Adds the condition, or replaces the edited item unless nothing changed.
  virtual void submit(const QString& value, ConditionOperator op) = 0;
};

// The value the dialog drafts from a typed text: trimmed, double quotes removed.
QString conditionDraftValue(const QString& typed);

class ConditionFilterAccess {
 public:
  // What a chip stands for: a condition (its index in the controller's list) or a facet filter.
  struct Source {
    std::optional<qsizetype> condition;
    std::optional<RecordFilter> filter;
    friend bool operator==(const Source&, const Source&) = default;
  };
  struct Item {
    bool editable = true;
    QString op;  // "" for none
    Source source;
    QString value;
    friend bool operator==(const Item&, const Item&) = default;
  };
  struct Row {
    QString label;
    QList<Item> items;
    friend bool operator==(const Row&, const Row&) = default;
  };

  virtual ~ConditionFilterAccess() = default;
  virtual FilterListeners& listeners() = 0;
  virtual FilterListeners& countsListeners() = 0;
  virtual int countsRevision() const = 0;
  virtual QList<QString> statusLabels() const = 0;
  virtual int statusIndex() const = 0;
  virtual void setStatusIndex(int index) = 0;
  virtual qsizetype countAt(int index) const = 0;
  // The block shows while there is a condition or a facet filter.
  virtual bool showsBlock() const = 0;
  virtual QList<Row> rows() const = 0;
  virtual void remove(const Source& source) = 0;
  virtual void clearConditions() = 0;
  virtual QList<QString> fieldLabels() const = 0;
  virtual QString shownText(const QString& count) const = 0;
  virtual QString valuesInText(const QString& fieldLabel) const = 0;
  virtual QString conditionTip() const = 0;
  // A new condition without `editing`.
  virtual std::unique_ptr<ConditionDraftSession> draft(const std::optional<Source>& editing) const = 0;

  template <class T, class F, class S>
  static std::shared_ptr<ConditionFilterAccess> of(ConditionFilterController<T, F, S>& controller);
};

template <class T, class F, class S>
class _ConditionFilterAccessOf final : public ConditionFilterAccess {
 public:
  using Controller = ConditionFilterController<T, F, S>;
  using Condition = typename Controller::Condition;
  using Editing = typename Controller::Editing;
  explicit _ConditionFilterAccessOf(Controller& c) : _c(c) {}

  FilterListeners& listeners() override { return _c.listeners(); }
  FilterListeners& countsListeners() override { return _c.countsListeners(); }
  int countsRevision() const override { return _c.countsRevision(); }
  QList<QString> statusLabels() const override {
    QList<QString> out;
    for (S s : _c.statuses()) out.append(_c.config().labelOf(s));
    return out;
  }
  int statusIndex() const override { return int(_c.statuses().indexOf(_c.status())); }
  void setStatusIndex(int index) override { _c.setStatus(_c.statuses().at(index)); }
  qsizetype countAt(int index) const override { return _c.countOf(_c.statuses().at(index)); }
  bool showsBlock() const override { return !_c.conditions().isEmpty() || !_c.filters().isEmpty(); }

  QList<Row> rows() const override {
    QList<Row> out;
    const QList<Condition>& conditions = _c.conditions();
    for (F field : _c.fields()) {
      const QString fieldLabel = label(field);
      QList<Item> items;
      for (const RecordFilter& f : _c.filters())
        if (_c.fieldOf(f.kind) == field)
          items.append({true, conditionOperatorLabel(ConditionOperator::equals), Source{std::nullopt, f}, facetLabel(f)});
      for (qsizetype i = 0; i < conditions.size(); ++i)
        if (conditions[i].field == field && !conditions[i].excludes) items.append(conditionItem(conditions[i], i));
      if (!items.isEmpty()) out.append({fieldLabel, items});
      for (qsizetype i = 0; i < conditions.size(); ++i)
        if (conditions[i].field == field && conditions[i].excludes) out.append({fieldLabel, {conditionItem(conditions[i], i)}});
    }
    QList<RecordFacetKind> kinds;
    for (const RecordFilter& f : _c.filters())
      if (!_c.fieldOf(f.kind) && !kinds.contains(f.kind)) kinds.append(f.kind);
    for (RecordFacetKind kind : kinds) {
      Row row{title(kind).value_or(QString()), {}};
      for (const RecordFilter& f : _c.filters())
        if (f.kind == kind) row.items.append({false, QString(), Source{std::nullopt, f}, facetLabel(f)});
      out.append(row);
    }
    return out;
  }
  void remove(const Source& source) override {
    if (source.condition && *source.condition < _c.conditions().size())
      _c.removeCondition(_c.conditions().at(*source.condition));
    else if (source.filter)
      _c.remove(*source.filter);
  }
  void clearConditions() override { _c.clearConditions(); }
  QList<QString> fieldLabels() const override {
    QList<QString> out;
    for (F f : _c.fields()) out.append(label(f));
    return out;
  }
  QString shownText(const QString& count) const override { return _c.config().shownText(count); }
  QString valuesInText(const QString& fieldLabel) const override { return _c.config().valuesInText(fieldLabel); }
  QString conditionTip() const override { return _c.conditionTip(); }

  std::unique_ptr<ConditionDraftSession> draft(const std::optional<Source>& source) const override {
    auto session = std::make_unique<Session>(_c);
    if (source && source->condition && *source->condition < _c.conditions().size())
      session->edited = _c.conditions().at(*source->condition);
    else if (source && source->filter)
      session->edited = *source->filter;
    session->editing = source.has_value();
    // The initial condition: the edited one, or the edited facet filter's equality on its field.
    std::optional<Condition> initial;
    if (const auto* c = std::get_if<Condition>(&session->edited)) initial = *c;
    if (const auto* f = std::get_if<RecordFilter>(&session->edited))
      if (const std::optional<F> field = _c.fieldOf(f->kind)) initial = Condition(*field, f->value, false, ConditionMatch::equals);
    session->initial = initial;
    const F field = initial ? initial->field : _c.fields().front();
    session->field = int(_c.fields().indexOf(field));
    session->op = initial ? conditionOperatorOf(initial->match, initial->excludes) : ConditionOperator::contains;
    session->initialValue = initial ? initial->value : QString();
    session->chooseField(session->field);
    return session;
  }

 private:
  struct Session final : ConditionDraftSession {
    explicit Session(Controller& c) : c(c) {}
    Controller& c;
    Editing edited;
    std::optional<Condition> initial;
    FieldDraft<T, F> fieldDraft;
    Condition conditionOf(const QString& value, ConditionOperator o) const {
      return Condition(c.fields().at(field), value, excludesOf(o), matchOf(o));
    }
    void chooseField(int index) override {
      field = index;
      fieldDraft = c.draftOn(c.fields().at(index), edited);
    }
    qsizetype shown() const override { return fieldDraft.shown(); }
    qsizetype countWith(const QString& value, ConditionOperator o) const override {
      return fieldDraft.countWith(conditionOf(value, o));
    }
    QList<std::pair<QString, qsizetype>> suggestionsOf(const QString& text) const override {
      return fieldDraft.suggestionsOf(text);
    }
    void submit(const QString& value, ConditionOperator o) override {
      const Condition next = conditionOf(value, o);
      if (std::holds_alternative<std::monostate>(edited))
        c.addCondition(next);
      else if (!initial || !(*initial == next))
        c.replace(edited, next);
    }
  };

  Item conditionItem(const Condition& c, qsizetype index) const {
    return {true, conditionOperatorLabel(conditionOperatorOf(c.match, c.excludes)), Source{index, std::nullopt}, c.value};
  }
  QString facetLabel(const RecordFilter& f) const {
    const RecordFacet<T>* facet = _c.facetOf(f.kind);
    return facet ? facet->label(f.value) : f.value;
  }
  Controller& _c;
};

template <class T, class F, class S>
std::shared_ptr<ConditionFilterAccess> ConditionFilterAccess::of(ConditionFilterController<T, F, S>& controller) {
  return std::make_shared<_ConditionFilterAccessOf<T, F, S>>(controller);
}

// Children laid left to right `spacing` apart, wrapped onto lines `runSpacing` apart; each line's
// children centred on it.
class ChipWrap final : public tk::MultiChildRenderObjectWidget {
 public:
  explicit ChipWrap(std::vector<tk::WidgetRef> children, double spacing = 6, double runSpacing = 6)
      : tk::MultiChildRenderObjectWidget(std::move(children)), spacing(spacing), runSpacing(runSpacing) {}
  double spacing, runSpacing;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& context) const override;
  void updateRenderObject(tk::BuildContext& context, tk::RenderObject& r) const override;
};

// A rounded panel of the rows, then "Any in a row, every row" and "Clear all"; one container
// labelled "Condition" for accessibility.
class ConditionBlock final : public tk::StatelessWidget {
 public:
  explicit ConditionBlock(std::shared_ptr<ConditionFilterAccess> access, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), access(std::move(access)) {}
  std::shared_ptr<ConditionFilterAccess> access;
  tk::WidgetRef build(tk::BuildContext& context) const override;
  static bool showsFor(const ConditionFilterAccess& access) { return access.showsBlock(); }
  static constexpr double kMinLabelWidth = 32;
};

}  // namespace ov
