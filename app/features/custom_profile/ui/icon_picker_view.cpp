/*
 * Lets the user choose an icon address and hands it back as the result of its route. Stored
 * addresses are read once at start and icon sets are watched; each build passes them through
 * setMatchesOf, which scores the sets' icons against the name, and then sourcesOf, which makes the
 * tabs. Both steps keep their last result under a key, because build runs again after a search
 * edit, a tab press or a worker result. The remove button, a grid tap and a typed address all end
 * in close(), which pops the route.
 */
#include "app/features/custom_profile/ui/icon_picker_view.h"

#include "app/common/async.h"
#include "app/common/print.h"
#include "app/common/string.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/details/detail_rows.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/icon_grid.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/null_status_illustrations.h"
#include "app/common/ui/resource_list_page.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/scaffold/scaffold_search.h"
#include "app/common/ui/state_scope.h"
#include "app/common/ui/target_icon.h"
#include "app/features/custom_profile/icon_picker_sources.h"
#include "app/providers/copy_values.h"
#include "app/providers/global_state.h"
#include "app/providers/icon_records.h"
#include "app/providers/stored_lists.h"
#include "app/tavik_ui/forms/input_dialog.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/measure/measure.h"
#include "app/tavik_ui/press/card.h"
#include "app/tavik_ui/status/null_status.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

namespace {

// Made on first use and handed out by reference, so replaceIconNameMatcher can swap it in place.
// Only matchInWorker calls it: lists shorter than kIconMatchInWorker go through scoreFor, and a
// replaced matcher has no effect on them.
IconNameMatcher& sharedIconNameMatcher() {
  static IconNameMatcher matcher = [](QList<QString> names, QString query) { return matchIconNames(names, query); };
  return matcher;
}

// _CurrentIcon casts the result back to tk::Text with an unchecked static cast, so this has to
// return the Text itself and not a widget wrapped around it.
WidgetRef iconPickerOneLine(const QString& text, tk::TextStyle style) {
  auto t = tk::make<tk::Text>(text, style);
  t->maxLines = 1;
  t->overflow = tk::TextOverflow::ellipsis;
  return t;
}

// The current icon: its picture, what it is and where it comes from, and a remove button.
class _CurrentIcon final : public tk::StatelessWidget {
 public:
  _CurrentIcon(QString value, QList<IconSet> sets, std::function<void()> onRemove)
      : value(std::move(value)), sets(std::move(sets)), onRemove(std::move(onRemove)) {}
  QString value;
  QList<IconSet> sets;
  std::function<void()> onRemove;
  WidgetRef build(tk::BuildContext& context) const override {
    const AppLocalizations t = AppLocalizations::of(context);
    const IconDescription d = describeIcon(value, sets, t.localImage());
    std::vector<WidgetRef> lines{tk::make<tavik::TooltipText>(std::static_pointer_cast<const tk::Text>(
        iconPickerOneLine(d.title, tavik::AppTextStyleExt::of(tavik::AppTextStyle::body, context))))};
    if (d.subtitle) lines.push_back(iconPickerOneLine(*d.subtitle, tavik::BuildContextExtension::listCaptionStyle(context)));
    auto text = tk::make<tk::Column>(std::move(lines));
    text->crossAxisAlignment = tk::CrossAxisAlignment::start;
    text->mainAxisSize = tk::MainAxisSize::min;
    auto row = tk::make<tk::Row>(std::vector<WidgetRef>{
        tk::make<tk::SizedBox>(IconGridMetrics::kIcon, IconGridMetrics::kIcon, tk::make<CommonTargetIcon>(value)),
        tk::make<tk::SizedBox>(12.0, std::nullopt), tk::make<tk::Expanded>(text),
        tk::make<EntryButton>(onRemove, false)});
    auto card = tk::make<tavik::Card>(tk::make<tk::Padding>(tk::EdgeInsets::all(12), row));
    card->inert = true;
    return tk::make<tk::Padding>(tk::EdgeInsets{16, 0, 16, 12}, card);
  }
};

// What a matching depends on. isSharedWith is tried first because lists that share their storage
// are equal without comparing each icon; the full comparison covers equal lists held in separate
// storage.
struct IconMatchesKey {
  QList<IconSet> sets;
  QString name;
  bool operator==(const IconMatchesKey& o) const { return name == o.name && (sets.isSharedWith(o.sets) || sets == o.sets); }
};

// Every input of iconSourcesOf, so an equal key means the tabs can be reused. An input added there
// has to be added here too, or the tabs go stale. Records and matches stay optional, so "not there
// yet" and "empty" count as different keys.
struct IconSourcesKey {
  QList<IconSet> sets;
  std::optional<QList<QString>> records;
  QString language;
  QString name;
  std::optional<QList<ScoredIcon>> matches;
  bool operator==(const IconSourcesKey& o) const {
    return name == o.name && language == o.language && records == o.records &&
           (sets.isSharedWith(o.sets) || sets == o.sets) && matches == o.matches;
  }
};

class _IconPickerViewState final : public tk::State<IconPickerView> {
 public:
  // Without a task to read from, the records become an empty list at once. Leaving them unset
  // would keep build in its loading state for good, since it waits for _records to hold a value.
  void initState() override {
    std::optional<QCoro::Task<QList<QString>>> reading = storedIconUrls(StateScope::containerOf(context()));
    if (!reading) {
      _records = QList<QString>{};
      return;
    }
    _guard.run(std::move(*reading), [this](QList<QString> urls) { setState([&] { _records = std::move(urls); }); });
  }

  WidgetRef build(tk::BuildContext& context) override {
    const IconPickerView& w = widget();
    const AppLocalizations t = AppLocalizations::of(context);
    const std::optional<QList<IconSet>> loadedSets = _watches.watch(context, iconSetsProvider);
    const QList<IconSet> sets = loadedSets.value_or(QList<IconSet>{});
    // Sets still loading are not matched: their first matching decides when the tabs show.
    const std::optional<QList<ScoredIcon>> matches = loadedSets ? setMatchesOf(sets) : std::nullopt;
    const QList<IconSource>& sources = sourcesOf(sets, matches, t);
    const QString value = w.value.value_or(QString());
    // True until the records are read and a first matching exists. A later matching in the worker
    // does not bring it back, because setMatchesOf returns the earlier matches meanwhile.
    const bool loading = !_records || !matches;

    // The pressed tab counts only while a source still has its key. If that source is gone after a
    // change of sets or records, the choice falls back to the initial one, but _selectedKey is
    // kept, so the tab is chosen again should its source return.
    std::optional<QString> chosen;
    if (_selectedKey)
      for (const IconSource& s : sources)
        if (s.key == *_selectedKey) chosen = s.key;
    if (!chosen) chosen = initialIconSourceKey(sources, w.value);

    std::vector<WidgetRef> slivers{tk::make<tk::SliverToBoxAdapter>(tk::make<tk::SizedBox>(std::nullopt, contentTopPadding(context)))};
    // Removing is reported as an empty address, which callers can tell from leaving the picker,
    // where no address comes back.
    if (!value.isEmpty())
      slivers.push_back(tk::make<tk::SliverToBoxAdapter>(
          tk::make<_CurrentIcon>(value, sets, _guard.bind([this] { close(QString()); }))));
    const bool searching = !_query.isEmpty();
    const QList<IconSource> found = searching ? searchIconSources(sources, _query) : QList<IconSource>{};
    // The empty status needs either a search without results or, with no search, no tab to choose
    // once loading is over. A search does not wait for loading: it covers the sources known so
    // far. With no search and loading still on, none of the branches applies and the space stays
    // blank, so the tabs do not jump about.
    if ((searching && found.isEmpty()) || (!searching && !chosen && !loading)) {
      auto empty = searching ? tk::make<tavik::NullStatus>(std::make_shared<tavik::SearchIllustration>())
                             : tk::make<tavik::NullStatus>(illustrationOf(NullStatusIllustration::icons));
      empty->message = searching ? t.noSearchResults() : t.iconSetsEmptyTip();
      slivers.push_back(tk::make<tk::SliverToBoxAdapter>(tk::make<tk::Padding>(tk::EdgeInsets{16, 48, 16, 0}, empty)));
    } else if (searching) {
      for (const IconSource& s : found) {
        slivers.push_back(tk::make<tk::SliverToBoxAdapter>(
            tk::make<tk::Padding>(tk::EdgeInsets{16, 8, 16, 8}, tk::make<tavik::InfoHeader>(tavik::Info{s.title, std::nullopt}))));
        slivers.push_back(gridOf(s, value));
      }
    } else if (chosen && !loading) {
      slivers.push_back(tk::make<tk::SliverToBoxAdapter>(sourceBar(sources, *chosen)));
      for (const IconSource& s : sources)
        if (s.key == *chosen) slivers.push_back(gridOf(s, value));
    }
    slivers.push_back(tk::make<tk::SliverToBoxAdapter>(
        tk::make<tk::SizedBox>(std::nullopt, tavik::BuildContextExtension::bottomInset(context) + 20)));

    auto scaffold = tk::make<Scaffold>(tk::make<IconGridScrollView>(std::move(slivers)));
    scaffold->title = t.icon();
    scaffold->searchState = std::make_shared<AppBarSearchState>(_guard.bind([this](const QString& text) {
      // Compared as a SearchQuery and not as text, so an edit that gives an equal query causes no
      // rebuild.
      const SearchQuery q(text);
      if (!(q == _query)) setState([&] { _query = q; });
    }));
    tavik::IconButtonData link;
    link.glyph = resourceLinkGlyph();
    link.tooltip = t.iconUrl();
    link.onPressed = tavik::ActionRef(_guard.bind([this] { handleLink(); }));
    scaffold->actions.push_back(link);
    return scaffold;
  }

 private:
  // Called from build, so a short list is scored in place and stored without setState. A long list
  // goes to the worker, and this returns the previous matches: none the first time, the old ones
  // after a change of sets or name.
  std::optional<QList<ScoredIcon>> setMatchesOf(const QList<IconSet>& sets) {
    IconMatchesKey key{sets, widget().name};
    if (_matchesKey && *_matchesKey == key) return _setMatches;
    // Stored before the work starts. Rebuilds during a worker run then find an equal key and
    // return early; otherwise each of them would start another run.
    _matchesKey = key;
    // Raised for in-place scoring too, so a worker still busy with older sets cannot overwrite the
    // newer result. If run 1 is pending when the sets change, _matchRun becomes 2 and the answer
    // of run 1 is dropped.
    ++_matchRun;
    QList<IconSetIcon> icons = iconsOfSets(sets);
    if (icons.size() < kIconMatchInWorker) {
      _setMatches = scoreFor(icons, key.name);
      return _setMatches;
    }
    matchInWorker(_matchRun, std::move(icons), key.name);
    return _setMatches;
  }

  // Only the names go to the matcher. The icons wait in the callback in the same order, and
  // scoredBy joins them with the result.
  void matchInWorker(quint64 run, QList<IconSetIcon> icons, QString name) {
    QList<QString> names;
    names.reserve(icons.size());
    for (const IconSetIcon& icon : icons) names.append(icon.name);
    // A coroutine without captures: it can still be suspended when this function returns and the
    // lambda object is destroyed, so captured values would dangle. Parameters taken by value live
    // in the coroutine's own frame. This also copies the shared matcher, so a later replacement
    // does not touch a run under way.
    auto work = [](IconNameMatcher matcher, QList<QString> names, QString name) -> QCoro::Task<QList<IconNameMatch>> {
      try {
        co_return co_await compute(std::move(matcher), std::move(names), std::move(name));
      } catch (const std::exception& e) {
        commonPrint().log(QStringLiteral("icon match error ") + compactError(e), LogLevel::warning);
      } catch (...) {
        commonPrint().log(QStringLiteral("icon match error ") + compactError(std::current_exception()), LogLevel::warning);
      }
      // A failed matching ends as an empty result and not as an exception. The callback still sets
      // _setMatches, so loading ends and the tabs of the sets can show.
      co_return QList<IconNameMatch>{};
    };
    _guard.run(work(sharedIconNameMatcher(), std::move(names), std::move(name)),
               [this, run, icons = std::move(icons)](const QList<IconNameMatch>& result) {
                 if (run != _matchRun) return;  // the sets or the name changed meanwhile
                 setState([&] { _setMatches = scoredBy(icons, result); });
               });
  }

  // The reference points at _sources and holds until a call with a different key replaces the
  // list. Unread records and missing matches are passed on as empty lists, so a search already has
  // the sets to look through.
  const QList<IconSource>& sourcesOf(const QList<IconSet>& sets, const std::optional<QList<ScoredIcon>>& matches,
                                     const AppLocalizations& t) {
    // The two labels stand in for the language, since they are the only translated texts that go
    // into the sources.
    IconSourcesKey key{sets, _records, t.recommendedIcons() + u'\n' + t.localImage(), widget().name, matches};
    if (_sourcesKey && *_sourcesKey == key) return _sources;
    _sources = iconSourcesOf(sets, _records.value_or(QList<QString>{}), widget().name,
                             matches.value_or(QList<ScoredIcon>{}), t.recommendedIcons(), t.localImage());
    _sourcesKey = std::move(key);
    return _sources;
  }

  WidgetRef sourceBar(const QList<IconSource>& sources, const QString& chosen) {
    std::vector<WidgetRef> cards;
    for (const IconSource& s : sources) {
      if (!cards.empty()) cards.push_back(tk::make<tk::SizedBox>(8.0, std::nullopt));
      // The key is copied because s refers into _sources, which may be replaced before the card is
      // pressed.
      cards.push_back(tk::make<SettingTextCard>(s.title, s.key == chosen, _guard.bind([this, key = s.key] {
                                                  setState([&] { _selectedKey = key; });
                                                })));
    }
    auto row = tk::make<tk::Row>(std::move(cards));
    row->mainAxisSize = tk::MainAxisSize::min;
    auto bar = tk::make<tk::SingleChildScrollView>(tk::make<tk::Padding>(tk::EdgeInsets{16, 0, 16, 0}, row), nullptr,
                                                   nullptr, tk::AxisDirection::right);
    // A horizontal scroll view takes all the height it is offered: the cards' own height bounds it.
    const double height = std::max(tavik::Card::minimumOf(context()).minHeight,
                                   tavik::MeasureScope::of(context()).textHeight(tavik::AppTextStyle::subheadline) + 24);
    return tk::make<tk::Padding>(tk::EdgeInsets{0, 0, 0, 12}, tk::make<tk::SizedBox>(std::nullopt, height, bar));
  }

  WidgetRef gridOf(const IconSource& source, const QString& value) {
    auto grid = tk::make<SliverIconGrid>(source.icons);
    grid->selected = value;
    grid->onSelect = _guard.bind([this](const IconSetIcon& icon) { close(icon.url); });
    // Only the suggested source offers deletion, as it is the one that mixes in stored addresses.
    if (source.suggested()) grid->onDelete = _guard.bind([this](const IconSetIcon& icon) { handleDeleteRecord(icon); });
    return grid;
  }

  void close(const QString& result) { tk::Navigator::of(context()).pop(tk::RouteResult(result)); }

  // The field starts with the current value only if that is a URL; other values leave it empty.
  // The validator and the final close both trim, so the address returned is the one that was
  // checked.
  void handleLink() {
    const AppLocalizations t = AppLocalizations::of(context());
    const QString value = widget().value.value_or(QString());
    auto input = std::make_shared<tavik::InputDialog>(t.iconUrl(), isUrl(value) ? value : QString());
    input->labelText = QStringLiteral("URL");
    input->maxLength = 2048;  // characters
    // The messages are copied into the validator because it runs while the dialog is open, after
    // this function has returned.
    input->validator = [empty = t.emptyTip(QStringLiteral("URL")), notUrl = t.urlTip(QStringLiteral("URL"))](
                           const QString& text) -> std::optional<QString> {
      if (text.trimmed().isEmpty()) return empty;
      if (!isUrl(text.trimmed())) return notUrl;
      return std::nullopt;
    };
    _guard.then(dialogs().showCommonDialog<QString>(input), [this](const std::optional<QString>& text) {
      // After the frame, once the dialog's route is gone and the picker's is on top again.
      if (text)
        tk::Scheduler::instance().addPostFrameCallback(_guard.bind([this, done = text->trimmed()](tk::Duration) { close(done); }));
    });
  }

  // A suggested icon may come from a set and not from the records. Such an icon cannot be deleted,
  // so the call ends before asking.
  void handleDeleteRecord(const IconSetIcon& icon) {
    if (!_records || !_records->contains(icon.url)) return;
    const AppLocalizations t = AppLocalizations::of(context());
    MessageOptions options;
    options.title = t.tip();
    options.destructive = true;
    options.confirmText = t.delete_();
    // Copied, since the icon reference need not outlive the wait for the answer.
    const QString url = icon.url;
    _guard.then(dialogs().showMessage(t.deleteTip(iconLabelOf(icon, t.localImage())), options),
                [this, url](const std::optional<bool>& ok) {
                  // Covers both a refusal and a dialog closed without an answer.
                  if (ok != true) return;
                  if (std::optional<QCoro::Task<qint64>> deleting = deleteStoredIcon(StateScope::containerOf(context()), url))
                    _guard.run(std::move(*deleting), [](qint64) {});
                  // The row goes at once, without waiting for the stored delete to finish. The
                  // changed records also change the sources key, so the next build makes the tabs
                  // anew.
                  setState([&] {
                    if (_records) _records->removeAll(url);
                  });
                });
  }

  std::optional<QList<QString>> _records;  // addresses used before; none until read
  std::optional<IconMatchesKey> _matchesKey;
  // None until the first matching ends, then the last finished one, which may lag behind
  // _matchesKey while a worker runs.
  std::optional<QList<ScoredIcon>> _setMatches;
  quint64 _matchRun = 0;
  std::optional<QString> _selectedKey;
  std::optional<IconSourcesKey> _sourcesKey;
  QList<IconSource> _sources;
  SearchQuery _query;
  StateWatches _watches{this};
  // Declared last and so destroyed first, while the fields its callbacks use still exist.
  tavik::ViewGuard _guard{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> IconPickerView::createState() const { return std::make_unique<_IconPickerViewState>(); }

// An empty function restores the default matcher. The moved-from matcher is assigned again right
// away, so the shared one can be called afterwards. Passing the returned matcher back in undoes
// the replacement.
IconNameMatcher replaceIconNameMatcher(IconNameMatcher next) {
  IconNameMatcher previous = std::move(sharedIconNameMatcher());
  sharedIconNameMatcher() = next ? std::move(next)
                                 : IconNameMatcher([](QList<QString> names, QString query) { return matchIconNames(names, query); });
  return previous;
}

tk::Future<std::optional<QString>> showIconPicker(tk::BuildContext& context, std::optional<QString> value, QString name) {
  return showNestedExtend<QString>(context, [value, name](tk::BuildContext&) -> tk::WidgetRef {
    return tk::make<IconPickerView>(value, name);
  });
}

}  // namespace ov
