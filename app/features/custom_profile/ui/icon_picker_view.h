#pragma once

// The icon picker of a proxy group: a "Suggested" tab ranked by how well icon names match the
// group's name (filled up with icons used before), one tab per icon set, a search over all of
// them and an address typed by hand. Its route gives an icon address, "" to remove the icon,
// or nothing when left. Matching 1000 icons or more runs in a background worker.

#include <QString>

#include <QList>

#include <functional>
#include <optional>

#include "app/models/common/icon_set.h"

#include "toolkit/foundation/future.h"
#include "toolkit/widgets/component.h"

namespace ov {

class IconPickerView final : public tk::StatefulWidget {
 public:
  IconPickerView(std::optional<QString> value, QString name, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), value(std::move(value)), name(std::move(name)) {}
  std::optional<QString> value;  // the current icon address; none and "" both mean no icon
  QString name;                  // the group's name, matched against icon names
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The name matching run in the background worker; tests replace it. Gives the previous one.
using IconNameMatcher = std::function<QList<IconNameMatch>(QList<QString> names, QString query)>;
IconNameMatcher replaceIconNameMatcher(IconNameMatcher next);

// The picker as the next page over `context`; the chosen address, "" to remove, or none.
tk::Future<std::optional<QString>> showIconPicker(tk::BuildContext& context, std::optional<QString> value, QString name);

}  // namespace ov
