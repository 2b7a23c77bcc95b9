#pragma once

// The options editor of one proxy provider of a field-by-field profile, shown in a nested form
// sheet over `proxyProviderOptionsProvider` (seeded by the opener): the provider filters, then one
// row per added setting and "Add setting" while any is left. Nothing is stored until the save,
// which hands the sheet's state to the opener's `onSave` and closes the sheet.

#include <QList>
#include <QString>

#include <functional>
#include <memory>

#include "app/common/ui/state_scope.h"
#include "app/features/custom_profile/custom_providers_logic.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/widgets/component.h"

namespace ov {

class _ProxyProviderOptionsView final : public tk::StatefulWidget {
 public:
  using Save = std::function<bool(ProviderContainer&)>;
  _ProxyProviderOptionsView(QString name, Save onSave) : name(std::move(name)), onSave(std::move(onSave)) {}
  QString name;  // the provider's, the page title
  Save onSave;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _ProxyProviderOptionsViewState final : public tk::State<_ProxyProviderOptionsView> {
 public:
  void initState() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  const QList<ProviderOption>& shown() const { return _shown; }
  void handleAddOption();
  void handleAddedOption(ProviderOption option);
  void handleRemoveOption(ProviderOption option);
  void handleSave();

 private:
  void update(const std::function<ProxyProviderOptions(const ProxyProviderOptions&)>& change);
  tk::WidgetRef buildOption(tk::BuildContext& context, const ProxyProviderOptions& options, ProviderOption option);
  void showIpVersionOptions();

  QList<ProviderOption> _shown;  // in enumeration order
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
};

}  // namespace ov
