#pragma once

// The options form of one stored rule set: its label and, for a remote one, its URL. It closes
// with the edited rule set as its result; it stores nothing itself.

#include <QSet>
#include <QString>

#include "app/features/rule_providers/rule_provider_edits.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/text/text_editing.h"
#include "toolkit/widgets/component.h"

namespace ov {

class _ProviderForm final : public tk::StatefulWidget {
 public:
  _ProviderForm(ClashProvider provider, QSet<QString> otherLabels, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), provider(std::move(provider)), otherLabels(std::move(otherLabels)) {}
  ClashProvider provider;
  QSet<QString> otherLabels;  // of every stored rule set with another id
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _ProviderFormState final : public tk::State<_ProviderForm> {
 public:
  void initState() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  std::optional<ProviderIssue> issue();
  bool showsIssues() const { return _showIssues; }
  // With an issue the form stays and shows it from now on; else it closes with the rule set.
  void handleSubmit();
  tk::TextEditingController& labelController() { return _labelController; }
  tk::TextEditingController& urlController() { return _urlController; }

 private:
  tk::TextEditingController _labelController, _urlController;
  tk::FocusNode _urlFocus{QStringLiteral("ProviderFormUrl")};
  bool _showIssues = false;
};

}  // namespace ov
