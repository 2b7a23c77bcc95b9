#include "app/features/general/ui/general_items.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/rows/config_items.h"
#include "app/common/ui/rows/list_item.h"
#include "app/common/ui/form/map_edit_view.h"
#include "app/common/ui/state_scope.h"
#include "app/features/general/general_settings.h"
#include "app/features/general/ui/port_form.h"
#include "app/features/user_agents/ui/user_agents_view.h"
#include "app/providers/config.h"
#include "app/providers/mitm.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/sheets/sheet.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

namespace {

using tk::WidgetRef;

// A text row on one value of the network settings or the patch.
std::shared_ptr<ConfigTextItem> generalTextRow(ConfigTextItem::Selector read, std::function<QString(const AppLocalizations&)> title,
                                               ConfigTextItem::Writer write, int maxLength) {
  auto row = tk::make<ConfigTextItem>(std::move(read), std::move(title), std::move(write));
  row->maxLength = maxLength;
  row->normalizer = &trimmedText;
  return row;
}

class UaItemState final : public tk::State<UaItem> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const std::optional<QString> ua =
        _watches.select(context, patchClashConfigProvider, [](const PatchClashConfig& p) { return p.globalUa; });
    const AppLocalizations messages = AppLocalizations::of(context);
    auto row = ListItem::open(tk::make<tk::Text>(messages.userAgent()), tk::make<UserAgentsView>());
    row->subtitle = tk::make<tk::Text>(ua.value_or(messages.defaultText()));
    return row;
  }

 private:
  StateWatches _watches{this};
};

class InboundSectionState final : public tk::State<InboundSection> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const bool controller = _watches.select(context, patchClashConfigProvider, [](const PatchClashConfig& p) {
      return p.externalController == ExternalControllerStatus::open;
    });
    const bool authentication =
        _watches.select(context, networkSettingProvider, [](const NetworkProps& p) { return p.authentication.enable; });
    const AppLocalizations messages = AppLocalizations::of(context);
    std::vector<WidgetRef> rows{
        tk::make<PortItem>(),
        settingToggle(
            patchClashConfigProvider, +[](const PatchClashConfig& p) { return p.allowLan; },
            [](const AppLocalizations& m) { return m.allowLan(); },
            +[](const PatchClashConfig& p, bool on) { return with(p, &PatchClashConfig::allowLan, on); }),
        settingToggle(
            patchClashConfigProvider, +[](const PatchClashConfig& p) { return p.externalController == ExternalControllerStatus::open; },
            [](const AppLocalizations& m) { return m.externalController(); }, &withExternalController),
    };
    if (controller) rows.push_back(externalControllerSecretItem());
    rows.push_back(authenticationItem());
    if (authentication) {
      rows.push_back(authenticationAccountItem());
      rows.push_back(authenticationPasswordItem());
    }
    return tavik::generateSection(rows, {.atTop = false, .footer = messages.externalControllerDesc(), .last = false,
                                         .title = messages.inbound()});
  }

 private:
  StateWatches _watches{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> UaItem::createState() const { return std::make_unique<UaItemState>(); }
std::unique_ptr<tk::StateBase> PortItem::createState() const { return std::make_unique<PortItemState>(); }
std::unique_ptr<tk::StateBase> HostsItem::createState() const { return std::make_unique<HostsItemState>(); }
std::unique_ptr<tk::StateBase> InboundSection::createState() const { return std::make_unique<InboundSectionState>(); }

WidgetRef PortItemState::build(tk::BuildContext& context) {
  const qint64 port = _watches.select(context, patchClashConfigProvider, [](const PatchClashConfig& p) { return p.mixedPort; });
  auto row = tk::make<ListItem>(tk::make<tk::Text>(AppLocalizations::of(context).port()));
  row->subtitle = tk::make<tk::Text>(QString::number(port));
  row->trailing = tk::make<tavik::GlyphIcon>(forwardChevronGlyph());
  row->onTap = [this] { (void)handleShowPortForm(); };
  return row;
}

tk::Future<tk::RouteResult> PortItemState::handleShowPortForm() {
  return tavik::showFormSheet(context(), [](tk::BuildContext&) -> WidgetRef { return portForm(); });
}

WidgetRef HostsItemState::build(tk::BuildContext& context) {
  const OrderedMap<QString, QString> hosts =
      _watches.select(context, patchClashConfigProvider, [](const PatchClashConfig& p) { return p.hosts; });
  // Loading or failed: no module takes a host over.
  const AsyncValue<MitmTakeover> takeover = _watches.watch(context, mitmTakeoverProvider);
  const OrderedMap<QString, QString> takenBy = takeover.hasValue() ? takeover.value().hosts : OrderedMap<QString, QString>();
  const AppLocalizations messages = AppLocalizations::of(context);
  // The core's own term, the same in every language.
  const QString title = QStringLiteral("Hosts");

  auto view = tk::make<MapEditView>(title, hostPairsOf(hosts));
  view->keyMaxLength = 512;
  view->valueMaxLength = 2048;
  view->subtitleBuilder = [takenBy, messages](tk::BuildContext&, const InputPair& pair) -> WidgetRef {
    QString text = pair.second;
    if (const QString* module = takenBy.find(pair.first)) text += u'\n' + messages.mitmChangeReplacedBy(*module);
    return tk::make<tk::Text>(text);
  };
  auto row = tk::make<ListItem>(tk::make<tk::Text>(title));
  row->subtitle = tk::make<tk::Text>(hosts.isEmpty() ? messages.none() : messages.itemsCount(hosts.size()));
  row->trailing = tk::make<tavik::GlyphIcon>(forwardChevronGlyph());
  row->onTap = [this, view] {
    _guard.then(showNestedExtend<QList<InputPair>>(this->context(), [view](tk::BuildContext&) -> WidgetRef { return view; }),
                [this](const std::optional<QList<InputPair>>& saved) {
                  if (!saved) return;
                  StateScope::containerOf(this->context()).notifier(patchClashConfigProvider).update([&](const PatchClashConfig& p) {
                    return with(p, &PatchClashConfig::hosts, hostsOfPairs(*saved));
                  });
                });
  };
  return row;
}

WidgetRef externalControllerSecretItem() {
  auto row = generalTextRow(
      [](StateWatches& watches, const tk::BuildContext& context) {
        return watches.select(context, patchClashConfigProvider, [](const PatchClashConfig& p) { return p.secret; });
      },
      [](const AppLocalizations& m) { return m.externalControllerSecret(); },
      [](ProviderContainer& container, const QString& secret) {
        container.notifier(patchClashConfigProvider).update([&](const PatchClashConfig& p) {
          return with(p, &PatchClashConfig::secret, secret);
        });
      },
      512);
  row->secret = true;
  return row;
}

WidgetRef authenticationItem() {
  return settingToggle(
      networkSettingProvider, +[](const NetworkProps& p) { return p.authentication.enable; },
      [](const AppLocalizations& m) { return m.authentication(); },
      +[](const NetworkProps& p, bool on) {
        return with(p, &NetworkProps::authentication, withAuthenticationEnabled(p.authentication, on));
      });
}

WidgetRef authenticationAccountItem() {
  auto row = generalTextRow(
      [](StateWatches& watches, const tk::BuildContext& context) {
        return watches.select(context, networkSettingProvider, [](const NetworkProps& p) { return p.authentication.username; });
      },
      [](const AppLocalizations& m) { return m.account(); },
      [](ProviderContainer& container, const QString& account) {
        container.notifier(networkSettingProvider).update([&](const NetworkProps& p) {
          return with(p, &NetworkProps::authentication, with(p.authentication, &AuthenticationProps::username, account));
        });
      },
      128);
  row->normalizer = &normalizedAccount;
  return row;
}

WidgetRef authenticationPasswordItem() {
  auto row = generalTextRow(
      [](StateWatches& watches, const tk::BuildContext& context) {
        return watches.select(context, networkSettingProvider, [](const NetworkProps& p) { return p.authentication.password; });
      },
      [](const AppLocalizations& m) { return m.password(); },
      [](ProviderContainer& container, const QString& password) {
        container.notifier(networkSettingProvider).update([&](const NetworkProps& p) {
          return with(p, &NetworkProps::authentication, p.authentication.withPassword(password));
        });
      },
      512);
  row->secret = true;
  return row;
}

WidgetRef delayTestTimeoutItem() {
  const QList<qint64>& offered = delayTestTimeoutOptions();
  return tk::make<ConfigOptionsItem<qint64>>(
      [](StateWatches& watches, const tk::BuildContext& context) {
        return watches.select(context, appSettingProvider, [](const AppSettingProps& p) { return p.delayTestTimeout; });
      },
      [](const AppLocalizations& m) { return m.delayTestTimeout(); },
      [](ProviderContainer& container, const qint64& timeout) {
        container.notifier(appSettingProvider).update([timeout](const AppSettingProps& p) {
          return with(p, &AppSettingProps::delayTestTimeout, timeout);
        });
      },
      std::vector<qint64>(offered.begin(), offered.end()), [](const qint64& ms) { return delayTestTimeoutText(ms); });
}

WidgetRef appendSystemDnsItem() {
  auto row = settingToggle(
      networkSettingProvider, +[](const NetworkProps& p) { return p.appendSystemDns; },
      [](const AppLocalizations& m) { return m.appendSystemDns(); },
      +[](const NetworkProps& p, bool on) { return with(p, &NetworkProps::appendSystemDns, on); });
  row->key = tk::valueKey(QStringLiteral("appendSystemDns"));
  return row;
}

}  // namespace ov
