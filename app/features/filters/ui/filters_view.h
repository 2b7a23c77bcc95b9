#pragma once

// The name filters: labelled expressions over proxy names, kept in the app settings in the
// user's order. The page lists, searches, selects, deletes and reorders them; `_FilterForm` adds
// or edits one and has the core judge each expression before it is accepted.

#include <QSet>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/features/filters/filter_edits.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/text/text_editing.h"
#include "toolkit/widgets/component.h"

namespace ov {

// The core's message for an expression, or none when it is accepted or could not be judged.
using FilterRegexCheck = std::function<QCoro::Task<std::optional<QString>>(QString regex)>;

// Asks the core's filter validation about one expression; an empty one is never sent.
QCoro::Task<std::optional<QString>> coreFilterRegexIssue(QString regex);

class FiltersView final : public tk::StatefulWidget {
 public:
  explicit FiltersView(tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)) {}
  FilterRegexCheck checkRegex = coreFilterRegexIssue;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class FiltersViewState final : public tk::State<FiltersView> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override;
  // The form for a new filter (none) or for `filter`; a dismissed form changes nothing.
  void handleAddOrUpdate(std::optional<Filter> filter);

 private:
  tavik::ViewGuard _guard{this};
};

class _FilterForm final : public tk::StatefulWidget {
 public:
  _FilterForm(std::optional<Filter> filter, QSet<QString> otherLabels, FilterRegexCheck checkRegex, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), filter(std::move(filter)), otherLabels(std::move(otherLabels)),
        checkRegex(std::move(checkRegex)) {}
  std::optional<Filter> filter;  // none: adding
  QSet<QString> otherLabels;
  FilterRegexCheck checkRegex;
  std::unique_ptr<tk::StateBase> createState() const override;

  static constexpr int kLabelMaxLength = 64;
  static constexpr int kRegexMaxLength = 1024;
};

class _FilterFormState final : public tk::State<_FilterForm> {
 public:
  void initState() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  std::optional<FilterIssue> issue();
  bool showIssues() const { return _showIssues; }
  bool submitting() const { return _submitting; }
  // Closes with the trimmed filter once the core accepts its expression.
  void handleSubmit();
  tk::TextEditingController& labelController() { return _labelController; }
  tk::TextEditingController& regexController() { return _regexController; }

 private:
  QCoro::Task<void> submit(Filter filter);
  tk::TextEditingController _labelController, _regexController;
  tk::FocusNode _regexFocus{QStringLiteral("FilterFormRegex")};
  std::optional<QString> _regexIssue;
  bool _submitting = false;
  bool _showIssues = false;
  tavik::ViewGuard _guard{this};
};

}  // namespace ov
