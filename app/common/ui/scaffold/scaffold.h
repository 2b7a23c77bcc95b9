#pragma once

// The frame of nearly every page and sheet: the app bar (leading back or close button, title or
// title menu, actions folded into "More"), sort mode, the page's search in the bar or docked at
// its foot, the keyword strip or a header under the bar, and a form sheet's foot actions. Pages
// configure it only through its fields and the AppBarSearchState they pass.

#include "app/common/ui/scaffold/scaffold_actions.h"
#include "app/common/ui/scaffold/scaffold_search.h"
#include "app/common/ui/scaffold/search_motion.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/icons/icon_button_data.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/text/text_editing.h"
#include "toolkit/widgets/component.h"

#include <QColor>

#include <memory>
#include <optional>
#include <vector>

namespace ov {

class Scaffold final : public tk::StatefulWidget {
 public:
  explicit Scaffold(tk::WidgetRef body, tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)), body(std::move(body)) {}
  tk::WidgetRef body;
  std::optional<QColor> backgroundColor;
  std::optional<QString> title;  // required when titleView is absent
  tk::WidgetRef titleView;
  std::vector<tavik::PopupMenuItem> titleMenuItems;
  bool loading = false;
  std::vector<tk::WidgetRef> actionViews;
  std::vector<tk::WidgetRef> leadingActionViews;  // before every other action
  std::optional<tavik::IconButtonData> primaryAction;
  std::vector<tavik::IconButtonData> actions;
  std::vector<tavik::PopupMenuItem> menuItems;
  std::optional<tavik::IconButtonData> confirmAction;
  // Compared by identity: a page keeps one in its state and hands the same one to every build.
  AppBarSearchStateRef searchState;
  // The docked search field takes the keyboard as the page first shows it (the bar's field
  // always does as its search opens).
  bool autofocusSearch = false;
  std::vector<tavik::IconButtonData> searchActions;
  std::vector<tavik::IconButtonData> selectionActions;
  std::shared_ptr<tk::ValueNotifier<std::vector<ScaffoldKeyword>>> keywords;
  tk::WidgetRef header;  // wins over keywords
  std::optional<bool> avoidBottomInset;  // none counts as true
  bool sortable = false;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// A title and a body, nothing else.
tk::WidgetRef BaseScaffold(QString title, tk::WidgetRef body);

// Where the scaffold stands in the kit's sheets.
struct _SheetPop {
  bool atRoot = true;            // the leading button closes the sheet
  bool showsFootActions = false;  // the confirmation moves to a Cancel/confirm pair at the foot
};
struct _SheetForm {
  bool sheetBar = false;  // in a bottom or form sheet: a plain 48-pixel bar
  bool docked = false;    // the page's search sits at the foot
  std::optional<_SheetPop> sheetPop;
  static _SheetForm of(tk::BuildContext& context, bool hasConfirm, bool hasSearch);
};

class ScaffoldState final : public tk::State<Scaffold> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& oldWidget) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  // Closes the bar search: the page receives the empty text once.
  void handleExitSearching();

  bool isSearching() const;
  bool isSorting() const { return _sorting; }
  bool isSearchSettled() const { return _settled->value(); }
  const _SearchMotion& searchMotion() const { return *_motion; }
  tk::TextEditingController& searchController() { return _controller; }
  tk::FocusNode& searchFocus() { return _focus; }

 private:
  friend class _ScaffoldBarContent;
  tk::WidgetRef buildAppBar(tk::BuildContext& context, const _SheetForm& form);
  tk::WidgetRef buildBarContent(tk::BuildContext& context, const _SheetForm& form);
  tk::WidgetRef buildLeading(tk::BuildContext& context, const _SheetForm& form);
  tk::WidgetRef buildTitle(tk::BuildContext& context, bool compactTitle);
  std::vector<tk::WidgetRef> buildActions(tk::BuildContext& context, const _SheetForm& form);
  tk::WidgetRef buildBarSearch(tk::BuildContext& context);
  tk::WidgetRef buildFootActions(tk::BuildContext& context);

  void handleToSearch();
  void handleClearInput();
  void handleExitAppBarLayer();
  void handleCancelDockedSearch();
  void handleSearchFocusChange();
  bool handleSearchShortcut(const tk::KeyEvent& event);
  bool isFrontmost();
  void toggleSorting();
  void closeSheet();
  void updateSearchState(std::optional<QString> query);
  void moveSearch(bool toSearch);
  std::optional<QRectF> measureInBar(const tk::GlobalKeyRef& key);
  std::optional<_SearchOrigin> measureSearchOrigin();
  std::shared_ptr<tk::Animation<double>> channel(_SearchChannelSelect select);

  std::shared_ptr<tk::ValueNotifier<AppBarSearchStateRef>> _appBarState;
  std::shared_ptr<tk::ValueNotifier<bool>> _loading;
  std::shared_ptr<tk::ValueNotifier<bool>> _settled;
  std::shared_ptr<tk::ValueNotifier<std::optional<_SearchOrigin>>> _origin;
  std::shared_ptr<tk::ChangeNotifier> _barChange;  // merges the search state and the settled flag
  tk::TextEditingController _controller;
  tk::FocusNode _focus{QStringLiteral("ScaffoldSearch")};
  std::unique_ptr<_SearchMotion> _motion;
  std::vector<std::pair<_SearchChannelSelect, std::shared_ptr<tk::Animation<double>>>> _channels;  // made on first use
  tk::GlobalKeyRef _leadKey = tk::makeGlobalKey(), _searchButtonKey = tk::makeGlobalKey(),
                   _leadingKey = tk::makeGlobalKey(), _pillKey = tk::makeGlobalKey(), _barKey = tk::makeGlobalKey();
  bool _compactBar = false;
  bool _docked = false;
  bool _sorting = false;
  bool _hasLeading = false;
  bool _searchAlone = true;
  bool _exiting = false;
  bool _clearing = false;
  bool _searchFocused = false;  // as last seen by the focus listener
  int _keyHandler = 0;
  tk::ListenerId _focusListener = 0;
  tavik::ViewGuard _guard{this};
};

}  // namespace ov
