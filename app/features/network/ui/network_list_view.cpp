#include "app/features/network/ui/network_list_view.h"

#include "app/common/path.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/rows/config_items.h"
#include "app/common/ui/form/list_edit_view.h"
#include "app/common/ui/form/quick_edit.h"
#include "app/common/ui/state_scope.h"
#include "app/features/tun/ui/tun_view.h"
#include "app/manager/system_services.h"
#include "app/providers/config.h"
#include "app/providers/mitm.h"
#include "app/providers/vpn_state.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"

namespace ov {

namespace {

using tk::WidgetRef;

// A writer over one of the page's two stores: the record with `set` applied to it and the value.
template <class V, class R, class N>
typename _ConfigItem<V>::Writer recordWriterOf(const NotifierProvider<N>& provider, std::function<void(R&, const V&)> set) {
  return [&provider, set = std::move(set)](ProviderContainer& container, const V& value) {
    container.notifier(provider).update([&](R record) {
      set(record, value);
      return record;
    });
  };
}

template <class V>
typename _ConfigItem<V>::Writer networkWriterOf(std::function<void(NetworkProps&, const V&)> set) {
  return recordWriterOf<V>(networkSettingProvider, std::move(set));
}

// Every patch field of the page, not only the TUN ones.
template <class V>
typename _ConfigItem<V>::Writer patchWriterOf(std::function<void(PatchClashConfig&, const V&)> set) {
  return recordWriterOf<V>(patchClashConfigProvider, std::move(set));
}

template <class V>
typename _ConfigItem<V>::Selector networkSelectorOf(V NetworkProps::*member) {
  return [member](StateWatches& watches, const tk::BuildContext& context) {
    return watches.select(context, networkSettingProvider, [member](const NetworkProps& p) { return p.*member; });
  };
}

template <class V>
typename _ConfigItem<V>::Selector patchSelectorOf(std::function<V(const PatchClashConfig&)> read) {
  return [read = std::move(read)](StateWatches& watches, const tk::BuildContext& context) {
    return watches.select(context, patchClashConfigProvider, read);
  };
}

WidgetRef networkToggle(bool NetworkProps::*member, std::function<QString(const AppLocalizations&)> title) {
  return tk::make<ConfigToggleItem>(networkSelectorOf(member), std::move(title),
                                    networkWriterOf<bool>([member](NetworkProps& p, const bool& on) { p.*member = on; }));
}

// A whole number of seconds over one patch field, from 0 to kKeepAliveMax, reset to the
// default patch's value.
class NetworkSecondsItem final : public _ConfigItem<qint64> {
 public:
  NetworkSecondsItem(qint64 PatchClashConfig::*member, std::function<QString(const AppLocalizations&)> title)
      : _ConfigItem<qint64>(patchSelectorOf<qint64>([member](const PatchClashConfig& p) { return p.*member; }), std::move(title),
                            patchWriterOf<qint64>([member](PatchClashConfig& p, const qint64& v) { p.*member = v; })),
        member(member) {}
  qint64 PatchClashConfig::*member;

  WidgetRef buildItem(StateWatches&, const tk::BuildContext& context, const AppLocalizations& messages, const qint64& value) const override {
    auto self = std::static_pointer_cast<const NetworkSecondsItem>(shared_from_this());
    ProviderContainer* container = &StateScope::containerOf(context);
    const QString title = label(messages);
    _InputAction input;
    input.title = title;
    input.value = QString::number(value);
    input.suffixText = messages.seconds();
    input.keyboardType = tk::TextInputType::number;
    input.maxLength = kKeepAliveMaxLength;
    input.resetValue = QString::number(PatchClashConfig{}.*member);
    input.validator = [title, messages](const QString& text) { return keepAliveIssue(text, title, messages); };
    input.onChanged = [self, container, title, messages, value](const std::optional<QString>& text) {
      if (!text || keepAliveIssue(*text, title, messages)) return;
      if (const qint64 next = keepAliveValueOf(*text); next != value) self->write(*container, next);
    };
    return ListItem::input(tk::make<tk::Text>(title), tk::make<tk::Text>(messages.secondsCount(value)), std::move(input));
  }
};

WidgetRef networkOpenRow(const QString& title, std::function<void()> onTap) {
  auto row = tk::make<ListItem>(tk::make<tk::Text>(title));
  row->trailing = tk::make<tavik::GlyphIcon>(forwardChevronGlyph());
  row->onTap = std::move(onTap);
  return row;
}

// "System": the system proxy, PAC mode, then the PAC script while PAC mode is on or the bypass
// list in its place, and on Windows the loopback exemption (a Windows program for Windows apps).
class SystemProxySection final : public tk::StatefulWidget {
 public:
  SystemProxySection(RunElevated runElevated, QString appDir, SupportPlatform platform)
      : runElevated(std::move(runElevated)), appDir(std::move(appDir)), platform(platform) {}
  RunElevated runElevated;
  QString appDir;
  SupportPlatform platform;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class SystemProxySectionState final : public tk::State<SystemProxySection> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const AppLocalizations t = AppLocalizations::of(context);
    const bool pacMode = _watches.select(context, networkSettingProvider, [](const NetworkProps& p) { return p.pacMode; });
    std::vector<WidgetRef> rows{networkToggle(&NetworkProps::systemProxy, [](const AppLocalizations& m) { return m.systemProxy(); }),
                                networkToggle(&NetworkProps::pacMode, [](const AppLocalizations& m) { return m.pacMode(); })};
    rows.push_back(pacMode ? networkOpenRow(t.pacScript(), _guard.bind([this] { editPacScript(); })) : bypassDomainRow(context, t));
    if (widget().platform == SupportPlatform::Windows)
      rows.push_back(networkOpenRow(t.loopback(), _guard.bind([this] { startLoopback(); })));
    return tavik::generateSection(rows, {.atTop = true, .footer = std::nullopt, .last = false, .title = t.system()});
  }

 private:
  WidgetRef bypassDomainRow(tk::BuildContext& context, const AppLocalizations& t) {
    const AsyncValue<MitmTakeover> takeover = _watches.watch(context, mitmTakeoverProvider);
    std::optional<QString> takenBy;
    if (takeover.hasValue())
      if (const QString* module = takeover.value().keys.find(MitmNetworkKey::bypassDomain)) takenBy = *module;
    const QList<QString> domains =
        _watches.select(context, networkSettingProvider, [](const NetworkProps& p) { return p.bypassDomain; });
    auto row = tk::make<ConfigListEditItem>(
        t.bypassDomain(),
        [](StateWatches& watches, tk::BuildContext& c) {
          return watches.select(c, networkSettingProvider, [](const NetworkProps& p) { return p.bypassDomain; });
        },
        [container = &StateScope::containerOf(context)](const QList<QString>& list) {
          container->notifier(networkSettingProvider).update([&](NetworkProps p) {
            p.bypassDomain = list;
            return p;
          });
        },
        kBypassDomainMaxLength);
    row->summary = bypassDomainSummary(domains, takenBy, t);
    row->subtitleOf = [t](const QString& entry) { return bypassEntryNote(entry, t); };
    return row;
  }

  void editPacScript() {
    ProviderContainer* container = &StateScope::containerOf(context());
    const QString current = container->read(networkSettingProvider).pacScript;
    QuickEditApply apply = [container](QString edited) -> QCoro::Task<void> {
      const QString script = pacScriptToStore(edited);
      container->notifier(networkSettingProvider).update([&](NetworkProps p) {
        p.pacScript = script;
        return p;
      });
      co_return;
    };
    showQuickEdit(context(), std::move(apply), current, AppLocalizations::of(context()).pacScript(), std::nullopt,
                  Language::javaScript);
  }

  void startLoopback() {
    RunElevated run = widget().runElevated;
    if (!run)
      run = [](QString program, QStringList arguments) -> QCoro::Task<bool> {
        PkexecElevation elevation;
        co_return co_await elevation.runElevated(std::move(program), std::move(arguments));
      };
    _guard.run(startLoopbackExemption(widget().appDir, std::move(run)), [this](LoopbackStart start) {
      if (const auto message = loopbackStartMessage(start, AppLocalizations::of(context()))) dialogs().showAlert(tk::TextSpan(*message));
    });
  }

  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
};

std::unique_ptr<tk::StateBase> SystemProxySection::createState() const { return std::make_unique<SystemProxySectionState>(); }

// "Options": TUN, its stack and the outbound interface, with the interface name while the mode
// is custom; its footer says so when the core's running TUN device passes one packet at a time.
// Every stack is offered and stored; the core runs the same one whichever is chosen, as the
// section's footer says.
WidgetRef stackModeItem() {
  auto row = tk::make<ConfigOptionsItem<TunStack>>(
      patchSelectorOf<TunStack>([](const PatchClashConfig& p) { return p.tun.stack; }),
      [](const AppLocalizations& m) { return m.stackMode(); },
      patchWriterOf<TunStack>([](PatchClashConfig& p, const TunStack& s) { p.tun.stack = s; }),
      std::vector<TunStack>(tunStackOptions().begin(), tunStackOptions().end()), &tunStackText);
  return row;
}

class NetworkOptionsSection final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

class NetworkOptionsSectionState final : public tk::State<NetworkOptionsSection> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const AppLocalizations t = AppLocalizations::of(context);
    const bool custom = _watches.select(context, patchClashConfigProvider, [](const PatchClashConfig& p) {
      return p.interfaceNameMode == InterfaceNameMode::custom;
    });
    std::vector<WidgetRef> rows{
        tk::make<ConfigToggleItem>(patchSelectorOf<bool>([](const PatchClashConfig& p) { return p.tun.enable; }),
                                   [](const AppLocalizations& m) { return m.tun(); },
                                   patchWriterOf<bool>([](PatchClashConfig& p, const bool& on) { p.tun.enable = on; })),
        stackModeItem(),
        tk::make<ConfigOptionsItem<InterfaceNameMode>>(
            patchSelectorOf<InterfaceNameMode>([](const PatchClashConfig& p) { return p.interfaceNameMode; }),
            [](const AppLocalizations& m) { return m.interfaceNameMode(); },
            patchWriterOf<InterfaceNameMode>([](PatchClashConfig& p, const InterfaceNameMode& m) { p.interfaceNameMode = m; }),
            std::vector<InterfaceNameMode>(interfaceNameModeOptions().begin(), interfaceNameModeOptions().end()),
            [t](const InterfaceNameMode& m) { return interfaceNameModeText(m, t); })};
    if (custom) {
      auto name = tk::make<ConfigTextItem>(
          patchSelectorOf<QString>([](const PatchClashConfig& p) { return p.interfaceName; }),
          [](const AppLocalizations& m) { return m.interfaceName(); },
          patchWriterOf<QString>([](PatchClashConfig& p, const QString& n) { p.interfaceName = n; }));
      name->maxLength = kInterfaceNameMaxLength;
      name->keyboardType = tk::TextInputType::text;
      name->normalizer = &trimmedText;
      rows.push_back(name);
    }
    const AsyncValue<CoreTunState> device = _watches.watch(context, coreTunStateProvider);
    const bool slowDevice = device.hasValue() && device.value().running && !device.value().offloading;
    return tavik::generateSection(rows, {.atTop = false, .footer = networkOptionsFooter(t, slowDevice), .last = false, .title = t.options()});
  }

 private:
  StateWatches _watches{this};
};

std::unique_ptr<tk::StateBase> NetworkOptionsSection::createState() const { return std::make_unique<NetworkOptionsSectionState>(); }

WidgetRef outboundSection(const AppLocalizations& t) {
  return tavik::generateSection(
      {tk::make<ConfigToggleItem>(patchSelectorOf<bool>([](const PatchClashConfig& p) { return p.disableKeepAlive; }),
                                  [](const AppLocalizations& m) { return m.disableKeepAlive(); },
                                  patchWriterOf<bool>([](PatchClashConfig& p, const bool& on) { p.disableKeepAlive = on; })),
       tk::make<NetworkSecondsItem>(&PatchClashConfig::keepAliveIdle, [](const AppLocalizations& m) { return m.keepAliveIdle(); }),
       tk::make<NetworkSecondsItem>(&PatchClashConfig::keepAliveInterval,
                                    [](const AppLocalizations& m) { return m.keepAliveIntervalDesc(); })},
      {.atTop = false, .footer = std::nullopt, .last = true, .title = t.outbound()});
}

}  // namespace

WidgetRef NetworkListView::build(tk::BuildContext& context) const {
  const AppLocalizations t = AppLocalizations::of(context);
  auto column = tk::make<tk::Column>(std::vector<WidgetRef>{
      tk::make<SystemProxySection>(runElevated, appDir.value_or(AppPath::executableDirPath()), platform), tk::make<NetworkOptionsSection>(),
      tk::make<TunSection>(), outboundSection(t)});
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  const tavik::ListInsets insets = tavik::ListInsets::of(context);
  // The first section is marked `atTop` (no top padding of its own): it starts where a page's
  // content does, below the bar.
  return tk::make<tk::SingleChildScrollView>(tk::make<tk::Padding>(
      insets.page(contentTopPadding(context), tavik::BuildContextExtension::bottomInset(context) + 16), column));
}

}  // namespace ov
