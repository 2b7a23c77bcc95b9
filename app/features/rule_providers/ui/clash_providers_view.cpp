#include "app/features/rule_providers/ui/clash_providers_view.h"

#include "app/common/record.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/app_runs.h"
#include "app/common/ui/details/chip_title.h"
#include "app/common/ui/details/detail_rows.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/null_status_illustrations.h"
#include "app/common/ui/rows/list_item.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/editor/editor_documents.h"
#include "app/common/ui/editor/editor_page.h"
#include "app/common/ui/form/list_editor_add_action.h"
#include "app/common/ui/form/named_url_form.h"
#include "app/common/ui/state_scope.h"
#include "app/features/rule_providers/rule_provider_edits.h"
#include "app/features/rule_providers/ui/provider_form.h"
#include "app/l10n/locale.h"
#include "app/manager/platform_choosers.h"
#include "app/models/path_glyph.h"
#include "app/providers/actions/core.h"
#include "app/providers/actions/providers.h"
#include "app/providers/config.h"
#include "app/providers/profile_state.h"
#include "app/providers/progress.h"
#include "app/tavik_ui/forms/input_dialog.h"
#include "app/tavik_ui/lists/item_positions.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/tavik_reorderable_list.h"
#include "app/tavik_ui/motion/item_position.h"
#include "app/tavik_ui/popups/context_menu.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/sheets/sheet.h"
#include "app/tavik_ui/sort/sortable.h"
#include "app/tavik_ui/status/null_status.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

namespace {

using ProvidersActionRef = std::shared_ptr<ClashProvidersAction>;

const Glyph& ruleSetEyeGlyph() {
  static const Glyph g = pathGlyph({{GlyphRole::line, "M2 12s4-7 10-7 10 7 10 7-4 7-10 7S2 12 2 12z"},
                                    {GlyphRole::body, "M12 9a3 3 0 1 1 0 6a3 3 0 1 1 0-6z"}});
  return g;
}
const Glyph& ruleSetSyncGlyph() {
  static const Glyph g = pathGlyph({{GlyphRole::line, "M19 8a8 8 0 0 0-14 1M5 16a8 8 0 0 0 14-1M19 4v4h-4M5 20v-4h4"}});
  return g;
}
const Glyph& ruleSetOptionsGlyph() {
  static const Glyph g = pathGlyph({{GlyphRole::line, "M4 7h10M18 7h2M4 17h2M10 17h10"},
                                    {GlyphRole::line, "M16 5a2 2 0 1 1 0 4a2 2 0 1 1 0-4zM8 15a2 2 0 1 1 0 4a2 2 0 1 1 0-4z"}});
  return g;
}
const Glyph& ruleSetBlankGlyph() {
  static const Glyph g = pathGlyph({{GlyphRole::line, "M6 3h8l4 4v14H6zM14 3v4h4"}});
  return g;
}
const Glyph& ruleSetLinkGlyph() {
  static const Glyph g = pathGlyph({{GlyphRole::line, "M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1"},
                                    {GlyphRole::line, "M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1"}});
  return g;
}
const Glyph& ruleSetFileGlyph() {
  static const Glyph g = pathGlyph({{GlyphRole::line, "M6 3h8l4 4v14H6zM14 3v4h4M12 17v-6M9 14l3-3 3 3"}});
  return g;
}

QList<ClashProvider> storedRuleSets(ProviderContainer& container) {
  return container.read(clashProvidersProvider).value_or(QList<ClashProvider>{});
}

QSet<QString> ruleSetLabelsExcept(ProviderContainer& container, const std::optional<ClashProvider>& except) {
  return reservedProviderLabels(storedRuleSets(container), except ? std::optional<qint64>(except->id) : std::nullopt);
}

// Stores through the guarded run under the page's busy flag, its alert titled with the label;
// true when a stored entry came back.
QCoro::Task<bool> putRuleSet(ProvidersActionRef action, ClashProvider provider, std::optional<ClashProvider> previous,
                             std::optional<QByteArray> content, bool refresh = false) {
  const QString title = provider.label;
  auto put = [action, provider, content, previous, refresh]() {
    return action->putProvider(provider, content, previous, refresh);
  };
  auto running = appRuns().loadingRun(std::move(put), LoadingTag::ruleProviders, false, title);
  const auto stored = co_await std::move(running);
  co_return stored.has_value();
}

// A label from the name dialog, trimmed; none when cancelled or blank.
QCoro::Task<std::optional<QString>> askRuleSetName(ProviderContainer* container, std::optional<ClashProvider> editing) {
  const AppLocalizations t = currentAppLocalizations();
  auto input = std::make_shared<tavik::InputDialog>(t.save(), QString());
  input->labelText = t.name();
  input->maxLength = kProviderLabelMaxLength;
  input->validator = [container, t, editing](const QString& value) {
    return providerLabelIssue(value, ruleSetLabelsExcept(*container, editing), false, t);
  };
  auto asking = awaitable(dialogs().showCommonDialog<QString>(input));
  const std::optional<QString> answer = co_await asking;
  if (!answer || answer->trimmed().isEmpty()) co_return std::nullopt;
  co_return answer->trimmed();
}

// The editor's save: a label (asked for when the title is blank) that no other rule set holds,
// then the content compiled and stored; the editor closes once that succeeded while the page
// that opened it is still shown.
QCoro::Task<void> saveRuleSetEditor(tk::BuildContext* editor, tavik::ViewGuard::Token page, ProvidersActionRef action,
                                    std::optional<ClashProvider> editing, QString title, EditorContentRef content) {
  ProviderContainer* container = &StateScope::containerOf(*editor);
  QString label = title.trimmed();
  if (label.isEmpty()) {
    const std::optional<QString> named = co_await askRuleSetName(container, editing);
    if (!named) co_return;
    label = *named;
  }
  const AppLocalizations t = currentAppLocalizations();
  if (ruleSetLabelsExcept(*container, editing).contains(label)) {
    dialogs().showAlert(tk::TextSpan(t.existsTip(t.name())));
    co_return;
  }
  ClashProvider entry = editing ? *editing : ClashProvider::create(label);
  entry.label = label;
  QByteArray bytes = co_await content->readBytes();
  const bool stored = co_await putRuleSet(action, entry, editing, std::move(bytes));
  if (stored && page) closeEditorPage(*editor);
}

// Leaving with changes: dismissed stays, Cancel drops them, Confirm starts the save and stays
// until it succeeded.
QCoro::Task<bool> leaveRuleSetEditor(tk::BuildContext* editor, tavik::ViewGuard::Token page, ProvidersActionRef action,
                                     std::optional<ClashProvider> editing, QString title, EditorContentRef content) {
  auto asking = awaitable(dialogs().showSaveChanges());
  const std::optional<bool> answer = co_await asking;
  if (!answer) co_return false;
  if (!*answer) co_return true;
  saveRuleSetEditor(editor, page, action, std::move(editing), std::move(title), std::move(content));
  co_return false;
}

// The binary set as the core's text; a damaged one shows the refusal in the user's words with
// the core's own reason below. Any other format as its file.
QCoro::Task<std::shared_ptr<tavik::CodeDocument>> openRuleSetPreview(std::shared_ptr<CoreAction> core, ClashProvider provider) {
  if (provider.format != RuleProviderFormat::mrs) co_return co_await openEditorFile(provider.path());
  const QString text = co_await core->ruleSetTextOrRefusal(provider.path());
  co_return editorDocument(text);
}

QCoro::Task<void> importRuleSetFile(ProviderContainer* container, tavik::ViewGuard::Token page, ProvidersActionRef action) {
  auto picking = appRuns().safeRun([]() { return platformChoosers().picker.pickerFile(); });
  const std::optional<std::optional<PickedFile>> picked = co_await std::move(picking);
  if (!picked || !*picked) co_return;
  QByteArray bytes = readBytes(**picked)();
  if (!page) co_return;
  const QString label = providerLabelForFile((*picked)->name, ruleSetLabelsExcept(*container, std::nullopt), currentAppLocalizations());
  co_await putRuleSet(action, ClashProvider::create(label), std::nullopt, std::move(bytes));
}

QCoro::Task<void> importRuleSetUrls(tk::BuildContext* pageContext, tavik::ViewGuard::Token page, ProvidersActionRef action) {
  ProviderContainer* container = &StateScope::containerOf(*pageContext);
  const AppLocalizations t = currentAppLocalizations();
  QSet<QString> present;
  for (const ClashProvider& p : storedRuleSets(*container))
    if (p.isRemote()) present.insert(p.url);
  auto asking = awaitable(showNamedUrlsForm(
      *pageContext, present, t.importUrl(), [t](const QString& url) { return providerUrlIssue(url, t); }, std::nullopt,
      [container, t](const QString& label) { return providerLabelIssue(label, ruleSetLabelsExcept(*container, std::nullopt), true, t); }));
  const std::optional<QList<NamedUrl>> entries = co_await asking;
  if (!entries || entries->isEmpty() || !page) co_return;
  if (entries->size() == 1) {
    const NamedUrl& one = entries->first();
    const QString label = !one.label.trimmed().isEmpty()
                              ? one.label.trimmed()
                              : providerLabelForUrl(one.url.trimmed(), ruleSetLabelsExcept(*container, std::nullopt), t);
    co_await putRuleSet(action, ClashProvider::create(label, one.url.trimmed()), std::nullopt, std::nullopt);
    co_return;
  }
  QList<QString> urls;
  for (const NamedUrl& e : *entries) urls.append(e.url.trimmed());
  const QList<ClashProvider> made = providersForUrls(urls, ruleSetLabelsExcept(*container, std::nullopt), t);
  auto store = [action](ClashProvider p) -> QCoro::Task<ClashProvider> { return action->putProvider(p); };
  auto nameOf = [](const ClashProvider& p) { return p.url; };
  co_await appRuns().batchRun(made, store, nameOf, LoadingTag::ruleProviders);
}

QCoro::Task<void> editRuleSetOptions(tk::BuildContext* pageContext, tavik::ViewGuard::Token page, ProvidersActionRef action,
                                     ClashProvider provider) {
  const QSet<QString> others = ruleSetLabelsExcept(StateScope::containerOf(*pageContext), provider);
  auto asking = awaitable(tavik::showFormSheet(*pageContext, [provider, others](tk::BuildContext&) -> WidgetRef {
    return tk::make<_ProviderForm>(provider, others);
  }));
  const tk::RouteResult result = co_await asking;
  const ClashProvider* edited = std::any_cast<ClashProvider>(&result);
  if (!edited || !page) co_return;
  co_await putRuleSet(action, *edited, provider, std::nullopt);
}

QCoro::Task<void> deleteRuleSet(tavik::ViewGuard::Token page, ProvidersActionRef action, ClashProvider provider) {
  const QList<Profile> users = co_await action->profilesUsing(provider);
  if (!page) co_return;
  QList<QString> labels;
  for (const Profile& p : users) labels.append(p.realLabel());
  const AppLocalizations t = currentAppLocalizations();
  MessageOptions options;
  options.title = t.tip();
  options.confirmText = t.delete_();
  options.destructive = true;
  auto asking = awaitable(dialogs().showMessage(providerDeleteQuestion(provider.label, labels, t), options));
  const std::optional<bool> confirmed = co_await asking;
  if (confirmed != true || !page) co_return;
  action->delProvider(provider);
}

WidgetRef ruleSetEditorPage(tavik::ViewGuard::Token page, ProvidersActionRef action, std::optional<ClashProvider> editing) {
  auto editor = tk::make<EditorPage>(editing ? editing->label : QString());
  editor->titleEditable = true;
  editor->language = Language::yaml;
  editor->schema = EditorSchema::provider;
  if (editing) {
    editor->open = [path = editing->path()]() { return openEditorFile(path); };
  } else {
    editor->text = QString();
  }
  editor->onSave = [page, action, editing](tk::BuildContext& c, QString title, EditorContentRef content) {
    return saveRuleSetEditor(&c, page, action, editing, std::move(title), std::move(content));
  };
  editor->onPop = [page, action, editing](tk::BuildContext& c, QString title, EditorContentRef content) {
    return leaveRuleSetEditor(&c, page, action, editing, std::move(title), std::move(content));
  };
  return editor;
}

tavik::PopupMenuItem ruleSetMenuItem(QString label, const Glyph& glyph, std::function<void()> onTap, bool destructive = false) {
  tavik::PopupMenuItem item;
  item.label = std::move(label);
  item.glyph = glyph;
  item.onTap = std::move(onTap);
  item.destructive = destructive;
  return item;
}

// One stored rule set: its label with the behaviour's chip, "Remote" or "Local", and the update
// time; its menu is not offered while the list is sorted.
class RuleSetRow final : public tk::StatelessWidget {
 public:
  RuleSetRow(ClashProvider provider, std::vector<tavik::PopupMenuItem> menu, std::function<void()> onTap)
      : provider(std::move(provider)), menu(std::move(menu)), onTap(std::move(onTap)) {}
  ClashProvider provider;
  std::vector<tavik::PopupMenuItem> menu;
  std::function<void()> onTap;

  WidgetRef build(tk::BuildContext& context) const override {
    const AppLocalizations t = AppLocalizations::of(context);
    const std::optional<tavik::SortableItemRecord> sortable = tavik::SortableItem::maybeOf(context);
    auto title = tk::make<ChipTitle>(provider.label);
    title->tag = enumName(provider.behavior);
    auto item = tk::make<ListItem>(title);
    item->subtitle = tk::make<tk::Text>(provider.isRemote() ? t.remote() : t.local(),
                                        tavik::AppTextStyleExt::of(tavik::AppTextStyle::caption1, context));
    WidgetRef time = tk::make<_RuleSetUpdateTime>(provider);
    item->trailing = sortable ? tk::make<tavik::SortableTrailing>(*sortable, time) : time;
    item->onTap = onTap;
    std::optional<std::vector<tavik::PopupMenuItem>> items;
    if (!sortable || !sortable->sorting) items = menu;
    return tk::make<tavik::ContextMenuRegion>(items, item);
  }
};

}  // namespace

std::unique_ptr<tk::StateBase> ClashProvidersView::createState() const { return std::make_unique<ClashProvidersViewState>(); }

void ClashProvidersViewState::initState() {
  _providersAction = StateScope::containerOf(context()).read(clashProvidersActionProvider);
  _scrollController = std::make_shared<tk::ScrollController>();
}

void ClashProvidersViewState::dispose() {
  _guard.close();
  _scrollController.reset();
}

void ClashProvidersViewState::handleToEditor(std::optional<ClashProvider> provider) {
  tavik::BaseNavigator::push<bool>(context(), ruleSetEditorPage(_guard.token(), _providersAction, std::move(provider)));
}

void ClashProvidersViewState::handlePreview(const ClashProvider& provider) {
  auto page = tk::make<EditorPage>(provider.label);
  page->language = Language::yaml;
  page->schema = EditorSchema::provider;
  page->open = [core = StateScope::containerOf(context()).read(coreActionProvider), provider]() { return openRuleSetPreview(core, provider); };
  tavik::BaseNavigator::push<bool>(context(), page);
}

void ClashProvidersViewState::handleSync(const ClashProvider& provider) {
  _guard.run([](ProvidersActionRef action, ClashProvider provider) -> QCoro::Task<void> {
    co_await putRuleSet(action, provider, provider, std::nullopt, true);
  }(_providersAction, provider));
}

void ClashProvidersViewState::handleEditOptions(const ClashProvider& provider) {
  _guard.run(editRuleSetOptions(&context(), _guard.token(), _providersAction, provider));
}

void ClashProvidersViewState::handleDelete(const ClashProvider& provider) {
  _guard.run(deleteRuleSet(_guard.token(), _providersAction, provider));
}

void ClashProvidersViewState::handleImportFromFile() { _guard.run(importRuleSetFile(&StateScope::containerOf(context()), _guard.token(), _providersAction)); }

void ClashProvidersViewState::handleImportFromUrl() {
  _guard.run(importRuleSetUrls(&context(), _guard.token(), _providersAction));
}

void ClashProvidersViewState::handleTap(const ClashProvider& provider) {
  if (isEditableProvider(provider)) handleToEditor(provider);
  else handlePreview(provider);
}

WidgetRef ClashProvidersViewState::buildRow(tk::BuildContext& context, const QList<ClashProvider>& providers, int index) {
  const AppLocalizations t = AppLocalizations::of(context);
  const ClashProvider& provider = providers[index];
  std::vector<tavik::PopupMenuItem> menu;
  for (const ProviderMenuEntry entry : providerMenuEntries(provider)) {
    switch (entry) {
      case ProviderMenuEntry::edit:
        menu.push_back(ruleSetMenuItem(t.edit(), pencilGlyph(), _guard.bind([this, provider] { handleToEditor(provider); })));
        break;
      case ProviderMenuEntry::preview:
        menu.push_back(ruleSetMenuItem(t.preview(), ruleSetEyeGlyph(), _guard.bind([this, provider] { handlePreview(provider); })));
        break;
      case ProviderMenuEntry::sync:
        menu.push_back(ruleSetMenuItem(t.sync(), ruleSetSyncGlyph(), _guard.bind([this, provider] { handleSync(provider); })));
        break;
      case ProviderMenuEntry::options:
        menu.push_back(
            ruleSetMenuItem(t.options(), ruleSetOptionsGlyph(), _guard.bind([this, provider] { handleEditOptions(provider); })));
        break;
      case ProviderMenuEntry::del:
        menu.push_back(ruleSetMenuItem(t.delete_(), trashGlyph(), _guard.bind([this, provider] { handleDelete(provider); }), true));
        break;
    }
  }
  WidgetRef row = tk::make<RuleSetRow>(provider, std::move(menu), _guard.bind([this, provider] { handleTap(provider); }));
  row = tk::make<tavik::SortableItem>(index, row);
  return tk::make<tavik::ItemPositionProvider>(tavik::itemPositionOf(index, int(providers.size())), row,
                                               tk::valueKey(provider.id));
}

WidgetRef ClashProvidersViewState::build(tk::BuildContext& context) {
  const AppLocalizations t = AppLocalizations::of(context);
  const std::optional<QList<ClashProvider>> loaded = _watches.watch(context, clashProvidersProvider);
  const bool busy = _watches.watch(context, loadingProvider(LoadingTag::ruleProviders));
  const QList<ClashProvider> providers = loaded.value_or(QList<ClashProvider>{});

  auto list = tk::make<tavik::TavikReorderableListView>(
      int(providers.size()), [this, providers](tk::BuildContext& c, int i) { return buildRow(c, providers, i); },
      [action = _providersAction](int from, int to) {
        if (from == to) return;
        action->order(from, to);
      });
  list->controller = _scrollController;
  list->padding = tk::EdgeInsets{16, contentTopPadding(context), 16, tavik::BuildContextExtension::bottomInset(context) + 16};

  auto empty = tk::make<tavik::NullStatus>(illustrationOf(NullStatusIllustration::rules));
  empty->title = t.nullTip(t.ruleProviders());
  auto status = tk::make<tavik::NullStatusSwitcher>(!loaded.has_value(), providers.isEmpty(), false, list);
  status->emptyStatus = empty;

  auto scaffold = tk::make<Scaffold>(status);
  scaffold->title = t.ruleProviders();
  scaffold->loading = busy;
  scaffold->sortable = providers.size() > 1;
  tavik::IconButtonData add;
  add.glyph = addCircleOutlineGlyph();
  add.tooltip = t.add();
  const std::vector<tavik::PopupMenuItem> ways{
      ruleSetMenuItem(t.startFromScratch(), ruleSetBlankGlyph(), _guard.bind([this] { handleToEditor(std::nullopt); })),
      ruleSetMenuItem(t.importUrl(), ruleSetLinkGlyph(), _guard.bind([this] { handleImportFromUrl(); })),
      ruleSetMenuItem(t.importFile(), ruleSetFileGlyph(), _guard.bind([this] { handleImportFromFile(); }))};
  add.menuItems = tavik::MenuItemsRef([ways] { return ways; });
  scaffold->actions.push_back(add);
  return scaffold;
}

std::unique_ptr<tk::StateBase> _RuleSetUpdateTime::createState() const { return std::make_unique<_RuleSetUpdateTimeState>(); }

void _RuleSetUpdateTimeState::initState() { _fileInfo = widget().provider.fileInfo(); }

void _RuleSetUpdateTimeState::didUpdateWidget(const tk::Widget& old) {
  if (!(static_cast<const _RuleSetUpdateTime&>(old).provider == widget().provider)) _fileInfo = widget().provider.fileInfo();
}

WidgetRef _RuleSetUpdateTimeState::build(tk::BuildContext& context) {
  // A finished download or save shows its new time.
  _watches.listen(context, loadingProvider(LoadingTag::ruleProviders), [this](const std::optional<bool>& was, bool now) {
    if (was.value_or(false) && !now) setState([&] { _fileInfo = widget().provider.fileInfo(); });
  });
  if (!_fileInfo || !_fileInfo->lastModified) return tk::make<tk::SizedBox>(0.0, 0.0);
  auto text = tk::make<LastUpdateTimeText>(_fileInfo->lastModified,
                                           tavik::AppTextStyleExt::of(tavik::AppTextStyle::caption1, context), true);
  return tk::make<tk::Padding>(tk::EdgeInsetsDirectional{0, 0, tavik::ListInsets::of(context).inner, 0}, text);
}

}  // namespace ov
