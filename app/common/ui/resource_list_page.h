#pragma once

// The page of a stored resource list (scripts, icon sets): the title with an "Add" button that
// opens a menu of the page's ways to add, the bar's busy mark while the page's loading tag is
// busy, the sort-mode action from two entries on, and a switch between loading, the empty state
// and the reorderable list. Each row is told its place in the group and can be dragged in sort
// mode; a row's own context menu (a ContextMenuRegion inside it) is not offered while sorting.
// The page holds no list of its own: it shows what its caller built from the stored list.

#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/common/null_status_illustration.h"
#include "app/common/picker.h"
#include "app/common/ui/dialogs.h"
#include "app/l10n/l10n.h"
#include "app/models/glyph.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "toolkit/widgets/component.h"

namespace ov {

class ResourceListPage final : public tk::StatelessWidget {
 public:
  explicit ResourceListPage(QString title, tk::KeyRef key = nullptr) : tk::StatelessWidget(std::move(key)), title(std::move(title)) {}
  QString title;
  bool busy = false;                 // the page's loading tag
  std::optional<int> count;          // none while the stored list is first read
  std::function<qint64(int index)> keyAt;  // the entry's id
  std::function<tk::WidgetRef(tk::BuildContext&, int index)> rowAt;
  std::function<void(int from, int to)> onReorder;  // `to` counted after the removal
  std::vector<tavik::PopupMenuItem> addMenu;
  NullStatusIllustration illustration = NullStatusIllustration::data;
  QString emptyText;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// The file the user picks to import, through the guarded run (a failure is a banner); none
// when nothing was picked.
QCoro::Task<std::optional<PickedFile>> pickResourceFile();
// The delete question's options: titled "Tip", with the destructive "Delete".
MessageOptions resourceDeleteOptions(const AppLocalizations& t);

// The glyphs of the resource pages' menus.
const Glyph& resourceLinkGlyph();
const Glyph& resourceImportFileGlyph();
const Glyph& resourceSyncGlyph();

}  // namespace ov
