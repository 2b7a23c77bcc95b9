#pragma once

// The "External resources" page of a field-by-field profile: the proxy providers its groups use
// (each with its options editor) and the rule sets its rules and overrides name, each marked when
// the profile cannot use it.

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

#include "app/common/datetime.h"
#include "app/features/custom_profile/custom_providers_logic.h"
#include "app/providers/state/container.h"
#include "toolkit/widgets/component.h"

namespace ov {

class CustomProvidersView final : public tk::StatefulWidget {
 public:
  explicit CustomProvidersView(qint64 profileId, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), profileId(profileId) {}
  qint64 profileId;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _ProxyProviderItem final : public tk::StatelessWidget {
 public:
  _ProxyProviderItem(qint64 profileId, CustomProxyProviderRow row) : profileId(profileId), row(std::move(row)) {}
  qint64 profileId;
  CustomProxyProviderRow row;
  tk::WidgetRef build(tk::BuildContext& context) const override;

  // Opens the options editor of the provider in a nested form sheet.
  void _handleEdit(tk::BuildContext& context) const;
  // Stores the sheet's edited options in the profile's overrides; true.
  static bool _handleSave(ProviderContainer& sheet, qint64 profileId, const QString& name);
};

class _RuleProviderItem final : public tk::StatefulWidget {
 public:
  explicit _RuleProviderItem(CustomRuleProviderRow row) : row(std::move(row)) {}
  CustomRuleProviderRow row;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _RuleProviderItemState final : public tk::State<_RuleProviderItem> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& old) override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  // The modified time of the provider's local file; none without a provider or a file.
  static std::optional<DateTime> _lastModifiedOf(const std::optional<ClashProvider>& provider);
  // How often the file was looked up, for tests.
  int lookups() const { return _lookups; }

 private:
  std::optional<DateTime> _lastModified;
  int _lookups = 0;
};

}  // namespace ov
