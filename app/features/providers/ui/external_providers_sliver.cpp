/*
 * Draws the providers section and runs what its header and rows start. The section's state builds
 * the header and one keyed row per provider; each row probes its file, keeps the result and picks
 * its tap and menu from it. Preview and edit push an editor page, upload and the editor's save
 * both go through sideLoadProviderFile, and sync goes through ProxiesAction. These changes are
 * followed by a debounced refresh of the groups. The coroutines can outlast the tap that starts
 * them, so they hold copies of the provider and shared ownership of the action.
 */
#include "app/features/providers/ui/external_providers_sliver.h"

#include <QFile>

#include "app/common/exception.h"
#include "app/common/num.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/app_runs.h"
#include "app/common/ui/details/chip_title.h"
#include "app/common/ui/details/detail_rows.h"
#include "app/common/ui/details/subscription_info_view.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/rows/list_item.h"
#include "app/common/ui/state_scope.h"
#include "app/common/ui/editor/editor_documents.h"
#include "app/common/ui/editor/editor_page.h"
#include "app/features/providers/provider_file.h"
#include "app/l10n/locale.h"
#include "app/manager/platform_choosers.h"
#include "app/models/path_glyph.h"
#include "app/orvane_api/editor_records.h"
#include "app/providers/actions/core.h"
#include "app/providers/actions/providers.h"
#include "app/providers/actions/proxies.h"
#include "app/providers/config.h"
#include "app/providers/progress.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/lists/item_positions.h"
#include "app/tavik_ui/motion/item_position.h"
#include "app/tavik_ui/lists/list_header.h"
#include "app/tavik_ui/lists/tavik_list.h"
#include "app/tavik_ui/popups/context_menu.h"
#include "app/tavik_ui/progress/activity_indicator.h"
#include "app/tavik_ui/progress/loading.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/widgets/transitions.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

namespace {

// This and the glyphs below are function-local statics: each path is parsed on first use and the
// same object is returned from then on.
const Glyph& providersRefreshGlyph() {
  static const Glyph g = pathGlyph({{GlyphRole::line, "M19 8a8 8 0 0 0-14 1M5 16a8 8 0 0 0 14-1M19 4v4h-4M5 20v-4h4"}});
  return g;
}
const Glyph& providersPencilGlyph() {
  static const Glyph g = pathGlyph({{GlyphRole::line, "M4 20l4-1 11-11-3-3L5 16zM14 7l3 3"}});
  return g;
}
const Glyph& providersEyeGlyph() {
  static const Glyph g = pathGlyph({{GlyphRole::line, "M2 12s4-7 10-7 10 7 10 7-4 7-10 7S2 12 2 12z"}, {GlyphRole::body, "M12 9a3 3 0 1 1 0 6a3 3 0 1 1 0-6z"}});
  return g;
}
const Glyph& providersUploadGlyph() {
  static const Glyph g = pathGlyph({{GlyphRole::line, "M12 15V4M8 8l4-4 4 4M4 14v5h16v-5"}});
  return g;
}
const Glyph& providersPieGlyph() {
  static const Glyph g = pathGlyph({{GlyphRole::line, "M12 3a9 9 0 1 0 9 9h-9z"}, {GlyphRole::body, "M14 2v8h8a8 8 0 0 0-8-8z"}});
  return g;
}

// Reads without watching, so a caller gets the action but is not rebuilt when it changes.
std::shared_ptr<ProxiesAction> providersProxiesOf(const tk::BuildContext& context) {
  return StateScope::containerOf(context).read(proxiesActionProvider);
}

// The file as an editor document; a file that is not UTF-8 text says so in the user's words. A
// missing file fails as the file system says (the page shows it and closes).
QCoro::Task<std::shared_ptr<tavik::CodeDocument>> openProviderText(QString path) {
  try {
    co_return co_await openEditorDocument(path);
  } catch (const EditorOpenError& e) {
    // Only the encoding error falls through to the message below; any other kind goes on to the
    // page unchanged.
    if (e.kind() != EditorOpenErrorKind::notUtf8) throw;
  }
  throw MessageException(currentAppLocalizations().nonTextProviderFile());
}

// Builds a page with neither onSave nor onPop, which is what sets it apart from
// providerEditorPage.
WidgetRef providerPreviewPage(std::shared_ptr<CoreAction> core, const ExternalProvider& provider, ProviderFileKind kind) {
  auto page = tk::make<EditorPage>(provider.name);
  page->language = Language::yaml;
  page->schema = EditorSchema::provider;
  const QString path = provider.path.value_or(QString());
  if (kind == ProviderFileKind::ruleSet) {
    // A compiled rule set is not readable as text, so the core dumps it and the page opens the
    // dump instead of the file.
    page->open = [core, path]() -> QCoro::Task<std::shared_ptr<tavik::CodeDocument>> {
      const QString text = co_await core->dumpRuleSet(path);
      co_return ov::editorDocument(text);
    };
  } else {
    page->open = [path]() { return openProviderText(path); };
  }
  return page;
}

// Side-loads the editor's content; true when the core took it and the file was written.
QCoro::Task<bool> saveProviderContent(std::shared_ptr<ProxiesAction> proxies, ExternalProvider provider, EditorContentRef content) {
  RunOptions options;
  options.silence = false;
  // The content is read only when the run starts, then passes the same UTF-8 check, core load and
  // file write as an upload. Without a path that step returns quietly and would count as saved;
  // edit() rules this out before the page is built.
  auto save = [proxies, provider, content]() -> QCoro::Task<void> {
    QByteArray bytes = co_await content->readBytes();
    co_await sideLoadProviderFile(*proxies, provider, std::move(bytes));
  };
  auto running = appRuns().safeRun(std::move(save), options);
  const bool saved = bool(co_await std::move(running));
  // A failed save changed nothing the groups could show, so only a successful one asks for the
  // refresh.
  if (saved) proxies->updateGroupsDebounce();
  co_return saved;
}

// Builds the page that can write: onSave handles an explicit save, onPop an attempt to leave with
// the question whether to save.
WidgetRef providerEditorPage(std::shared_ptr<ProxiesAction> proxies, const ExternalProvider& provider) {
  auto page = tk::make<EditorPage>(provider.name);
  page->language = Language::yaml;
  page->schema = EditorSchema::provider;
  page->open = [path = provider.path.value_or(QString())]() { return openProviderText(path); };
  page->onSave = [proxies, provider](tk::BuildContext& c, QString, EditorContentRef content) -> QCoro::Task<void> {
    // On failure the page stays open, so the user's edits are still there for another try.
    if (co_await saveProviderContent(proxies, provider, content)) closeEditorPage(c);
  };
  // Save starts the save, which closes the page when it succeeds; the page stays for now.
  page->onPop = [proxies, provider](tk::BuildContext& c, QString, EditorContentRef content) -> QCoro::Task<bool> {
    auto asking = awaitable(dialogs().showSaveChanges(provider.name));
    const std::optional<bool> answer = co_await asking;
    // The answer has three states: none keeps the page, false leaves and drops the edits, true
    // goes on to the save below.
    if (!answer) co_return false;
    if (!*answer) co_return true;
    tk::BuildContext* page = &c;
    [](std::shared_ptr<ProxiesAction> proxies, ExternalProvider provider, EditorContentRef content,
       tk::BuildContext* page) -> QCoro::Task<void> {
      if (co_await saveProviderContent(proxies, provider, content)) closeEditorPage(*page);
    }(proxies, provider, content, page);
    co_return false;
  };
  return page;
}

// Used over total, then a bar of the share used.
WidgetRef providerTrafficMeter(tk::BuildContext& context, const SubscriptionInfo& info) {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  auto text = [](double bytes) {
    const TrafficShow s = traffic(bytes);
    return s.value + s.unit;
  };
  tk::TextStyle style = tavik::AppTextStyleExt::of(tavik::AppTextStyle::footnote, context);
  style.color = scheme.onSurfaceVariant;
  // Upload and download both count as used: 1 GB up and 2 GB down of 10 GB put 3 GB before the
  // slash.
  auto line = tk::make<tk::Text>(text(double(info.upload + info.download)) + QStringLiteral(" / ") + text(double(info.total)), style);
  line->maxLines = 1;
  line->overflow = tk::TextOverflow::ellipsis;
  // If usage() yields no share, the bar is drawn empty.
  auto column = tk::make<tk::Column>(std::vector<WidgetRef>{
      line, tk::make<tk::SizedBox>(std::nullopt, 6.0),
      tk::make<tavik::LinearProgressIndicator>(info.usage().value_or(0), scheme.surfaceContainerHighest, 4.0)});
  // Stretching gives the bar the row's full width, while the minimal main size keeps the column as
  // tall as its content.
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  column->mainAxisSize = tk::MainAxisSize::min;
  return column;
}

// One row's state. It caches what probe() found, so a rebuild does not read the file again;
// everything else comes from the current widget.
class ProviderItemState final : public tk::State<ProviderItem> {
 public:
  void initState() override { probe(); }
  void didUpdateWidget(const tk::Widget& old) override {
    const ExternalProvider& was = static_cast<const ProviderItem&>(old).provider;
    // The update time stands in for the file's content: a new one means the file may have changed
    // kind, for example from missing to compiled. A rebuild with the same path and time does not
    // touch the disk.
    if (was.path != widget().provider.path || was.updateAt != widget().provider.updateAt) probe();
  }

  WidgetRef build(tk::BuildContext& context) override {
    const ExternalProvider& p = widget().provider;
    const AppLocalizations& t = AppLocalizations::of(context);
    // Watching this provider's own key rebuilds the row when its update starts or ends, whether
    // the row's menu or the header button began it.
    const bool updating = _watches.watch(context, isUpdatingProvider(p.updatingKey()));
    const bool meter = hasProviderTraffic(p);

    auto title = tk::make<ChipTitle>(p.name);
    // The traffic meter takes the subtitle's place, so the count moves to a tag beside the name.
    if (meter) title->tag = compact(p.count);
    // Independent of the meter: a subscription with a total of 0 has no meter but still passes its
    // expiry date on.
    if (p.subscriptionInfo) title->expire = p.subscriptionInfo->expireDate();
    WidgetRef subtitle;
    if (meter) {
      subtitle = providerTrafficMeter(context, *p.subscriptionInfo);
    } else {
      const QString shown = compact(p.count);
      // Only the type "Proxy" is counted in proxies; any other type is worded as rules.
      subtitle = tk::make<tk::Text>(p.type == QStringLiteral("Proxy") ? t.proxiesCount(int(p.count), shown) : t.rulesCount(int(p.count), shown));
    }
    tk::TextStyle caption = tavik::AppTextStyleExt::of(tavik::AppTextStyle::caption1, context);
    caption.color = tavik::BuildContextExtension::colorScheme(context).onSurfaceVariant;
    // A time at or before the epoch means there is no known update, so 0 becomes an empty value
    // instead of a date in 1970.
    const std::optional<DateTime> updated = p.updateAt.microsecondsSinceEpoch() > 0 ? std::optional<DateTime>(p.updateAt) : std::nullopt;
    // The spinner and the time share one place, and the switcher below animates the change between
    // them.
    WidgetRef shown = updating ? WidgetRef(tk::make<tavik::ActivityIndicator>(24.0)) : WidgetRef(tk::make<LastUpdateTimeText>(updated, caption, true));
    auto trailing = tk::make<tk::AnimatedSwitcher>(shown, tavik::BuildContextExtension::motionDuration(context, std::chrono::milliseconds(300)));

    auto item = tk::make<ListItem>(title);
    item->subtitle = subtitle;
    item->trailing = trailing;
    // Left unset while updating or for a binary file, so such a row has no tap action.
    if (providerTapPreviews(_kind, updating)) item->onTap = [this] { preview(); };
    const QList<ProviderMenuEntry> entries = providerMenuOf(p, _kind, isSyncableProvider(p, _appManaged), updating);
    // Upload is always among the entries of an idle provider, so an empty list means an update is
    // running; the row then goes without its context menu.
    if (entries.isEmpty()) return item;
    std::vector<tavik::PopupMenuItem> menu;
    for (ProviderMenuEntry e : entries) menu.push_back(menuItem(t, e));
    return tk::make<tavik::ContextMenuRegion>(menu, item);
  }

 private:
  // The callbacks hold the state rather than the provider, so a chosen entry acts on the provider
  // the row has at that moment.
  tavik::PopupMenuItem menuItem(const AppLocalizations& t, ProviderMenuEntry entry) {
    switch (entry) {
      case ProviderMenuEntry::edit: return {.label = t.edit(), .glyph = providersPencilGlyph(), .onTap = [this] { edit(); }};
      case ProviderMenuEntry::preview: return {.label = t.preview(), .glyph = providersEyeGlyph(), .onTap = [this] { preview(); }};
      case ProviderMenuEntry::upload: return {.label = t.upload(), .glyph = providersUploadGlyph(), .onTap = [this] { upload(); }};
      case ProviderMenuEntry::sync: return {.label = t.sync(), .glyph = providersRefreshGlyph(), .onTap = [this] { sync(); }};
      case ProviderMenuEntry::subscriptionInfo:
        return {.label = t.subscriptionInfo(), .glyph = providersPieGlyph(), .onTap = [this] { showSubscription(); }};
    }
    // Reached only by a value outside the enum, as the switch returns for each enumerator.
    return {};
  }

  // Reads the head of the file synchronously and asks the providers action whether the app manages
  // this provider. Both results are stored together, so the menu never mixes an old kind with a
  // new managed flag.
  void probe() {
    const ExternalProvider p = widget().provider;
    const ProviderFileKind kind = probeProviderFile(p.path);
    const bool managed = StateScope::containerOf(context()).read(clashProvidersActionProvider)->remoteProviderOf(p).has_value();
    // Most updates keep the kind, and returning here then spares a rebuild.
    if (kind == _kind && managed == _appManaged) return;
    // While the state is not mounted there is no build to request, so the fields are just assigned
    // for a later build to read.
    if (!mounted()) {
      _kind = kind;
      _appManaged = managed;
      return;
    }
    setState([&] {
      _kind = kind;
      _appManaged = managed;
    });
  }

  // Passes the cached kind on, which decides between the core's dump and the file's own text. A
  // missing file counts as text, so its page opens and then reports the failure.
  void preview() {
    const ExternalProvider& p = widget().provider;
    if (!p.path || p.path->isEmpty()) return;
    tavik::BaseNavigator::push<bool>(context(), providerPreviewPage(StateScope::containerOf(context()).read(coreActionProvider), p, _kind));
  }
  void edit() {
    const ExternalProvider& p = widget().provider;
    // Saving needs a path to write to, so without one the editor is not opened.
    if (!p.path || p.path->isEmpty()) return;
    tavik::BaseNavigator::push<bool>(context(), providerEditorPage(providersProxiesOf(context()), p));
  }
  // Picks a file, takes its bytes and side-loads them. The provider is copied before the picker
  // opens, so the upload keeps its target even if the row is rebuilt meanwhile.
  void upload() {
    std::shared_ptr<ProxiesAction> proxies = providersProxiesOf(context());
    auto run = [proxies, provider = widget().provider]() -> QCoro::Task<void> {
      const std::optional<PickedFile> picked = co_await platformChoosers().picker.pickerFile();
      // No file picked: the run ends normally with nothing loaded.
      if (!picked) co_return;
      QByteArray bytes;
      // A pick may carry its content; otherwise the file is read from the picked path.
      if (picked->bytes) {
        bytes = *picked->bytes;
      } else {
        QFile file(picked->path);
        // Thrown inside the run, so safeRun receives it like a refusal by the core.
        if (!file.open(QIODevice::ReadOnly)) throw MessageException(file.errorString());
        bytes = file.readAll();
      }
      co_await sideLoadProviderFile(*proxies, provider, std::move(bytes));
    };
    // This lambda is a temporary, gone while its coroutine still waits. It therefore captures
    // nothing and takes parameters, which the coroutine frame keeps.
    [](std::shared_ptr<ProxiesAction> proxies, auto run) -> QCoro::Task<void> {
      auto running = appRuns().safeRun(std::move(run));
      co_await std::move(running);
      // The run's result is not consulted, so the refresh is requested after a cancelled pick too.
      proxies->updateGroupsDebounce();
    }(proxies, std::move(run));
  }
  void sync() {
    const ExternalProvider p = widget().provider;
    // Checked again here, as the row's provider may have changed since the menu was built.
    if (!isSyncableProvider(p, _appManaged)) return;
    // Values go in as parameters for the same reason as in upload(): the frame keeps them until
    // the update ends.
    [](std::shared_ptr<ProxiesAction> proxies, ExternalProvider p) -> QCoro::Task<void> {
      RunOptions options;
      options.silence = false;
      options.title = currentAppLocalizations().tip();
      auto running = appRuns().safeRun([proxies, p]() { return proxies->updateProvider(p); }, options);
      co_await std::move(running);
      proxies->updateGroupsDebounce();
    }(providersProxiesOf(context()), p);
  }
  void showSubscription() {
    const ExternalProvider& p = widget().provider;
    if (!p.subscriptionInfo) return;
    const AppLocalizations t = AppLocalizations::of(context());
    // Closes through the root navigator's key and captures nothing, so the button does not depend
    // on the row still being there.
    auto close = tk::make<tavik::TextButton>([] { tk::Navigator::maybeOf(*tavik::rootNavigatorKey()->currentContext())->pop(); },
                                             tk::make<tk::Text>(t.confirm()));
    auto body = tk::make<tk::Column>(std::vector<WidgetRef>{tk::make<tk::Text>(t.subscriptionInfo(), tavik::AppTextStyleExt::of(tavik::AppTextStyle::headline, context())),
                                                            tk::make<tk::SizedBox>(std::nullopt, 12.0),
                                                            tk::make<SubscriptionInfoDetailView>(*p.subscriptionInfo),
                                                            tk::make<tk::Align>(tk::Alignment::centerRight(), close)});
    body->mainAxisSize = tk::MainAxisSize::min;
    body->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    dialogs().showCommonDialog<bool>(tk::make<tk::Padding>(tk::EdgeInsets::all(20), body), &context());
  }

  // Binary is the most restrictive kind: until a probe says otherwise, the row offers no tap, edit
  // or preview.
  ProviderFileKind _kind = ProviderFileKind::binary;
  bool _appManaged = false;
  StateWatches _watches{this};
};

// State of the whole section. _updating covers only a run started from the header; a row's own
// spinner follows its provider's updating state instead.
class ExternalProvidersSliverState final : public tk::State<ExternalProvidersSliver> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const AppLocalizations& t = AppLocalizations::of(context);
    auto header = tk::make<tavik::ListHeader>(t.providers());
    // During a run the button gets an empty callback, so it cannot start a second run over the
    // first.
    auto button = tk::make<tavik::IconButton>(_updating ? std::function<void()>() : [this] { updateAll(); },
                                              _updating ? WidgetRef(tk::make<tavik::ActivityIndicator>(20.0))
                                                        : WidgetRef(tk::make<tavik::GlyphIcon>(providersRefreshGlyph())));
    button->tooltip = t.update();
    header->trailing = button;
    const QList<ExternalProvider> providers = widget().providers;
    // One child more than there are providers: with three, child 0 is the header and child 3 shows
    // providers[2]. The builder holds its own copies of the header and the list.
    auto list = tk::make<tavik::SliverTavikList>(int(providers.size()) + 1, [header, providers](tk::BuildContext&, int i) -> WidgetRef {
      if (i == 0) return header;
      const int index = i - 1;
      // The position counts provider rows only, so the header does not take the first place. The
      // key by name ties a row's state to its provider when the order changes.
      return tk::make<tavik::ItemPositionProvider>(tavik::itemPositionOf(index, int(providers.size())), tk::make<ProviderItem>(providers[index]),
                                                   tk::valueKey(providers[index].name));
    });
    // Only an estimate: rows with a meter and rows with a plain subtitle may differ in height.
    list->estimatedExtent = 64;
    return list;
  }

 private:
  void updateAll() {
    // Set before the run starts, so the button is already blocked when the first update goes out.
    // The dropped task is no loss, as a QCoro coroutine runs on without it.
    setState([&] { _updating = true; });
    run(widget().providers);
  }
  QCoro::Task<void> run(QList<ExternalProvider> providers) {
    // Taken before the wait, because the section may be gone by the time the updates end.
    const auto alive = _guard.token();
    // Held in this frame for the whole run: updateAllProviders works on a plain reference to it.
    std::shared_ptr<ProxiesAction> proxies = providersProxiesOf(context());
    auto updating = updateAllProviders(*proxies, std::move(providers));
    const QList<UpdatingMessage> failures = co_await std::move(updating);
    // Only the view's own state depends on the section still existing; the refresh and the failure
    // messages below follow in either case.
    if (alive) setState([&] { _updating = false; });
    proxies->updateGroupsDebounce();
    appRuns().feedback().showFailures(failures);
  }

  bool _updating = false;
  tavik::ViewGuard _guard{this};
};

}  // namespace

// The base is initialised before the member, so the key reads the name before the provider is
// moved from.
ProviderItem::ProviderItem(ExternalProvider provider) : tk::StatefulWidget(tk::valueKey(provider.name)), provider(std::move(provider)) {}

std::unique_ptr<tk::StateBase> ProviderItem::createState() const { return std::make_unique<ProviderItemState>(); }
std::unique_ptr<tk::StateBase> ExternalProvidersSliver::createState() const { return std::make_unique<ExternalProvidersSliverState>(); }

}  // namespace ov
