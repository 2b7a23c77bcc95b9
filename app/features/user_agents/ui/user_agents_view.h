#pragma once

// The "User-Agent" page: the agents to choose from, "Default" (the program's own) fixed first.
// The choice is the patch's global agent; the list lives in the app settings. Every change
// stores the entries the page shows.

#include <QList>
#include <QString>

#include <optional>

#include "app/common/ui/state_scope.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/widgets/component.h"

namespace ov {

class UserAgentsView final : public tk::StatefulWidget {
 public:
  explicit UserAgentsView(tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
};

class UserAgentsViewState final : public tk::State<UserAgentsView> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override;

  // From the current settings, unwatched.
  QList<QString> entries();
  std::optional<QString> chosen();
  // None: "Default".
  void handleSelect(const std::optional<QString>& agent);
  void handleAdd();
  void handleEdit(const QString& entry);
  void handleDelete(const QString& entry);
  void handleReorder(int from, int to);

 private:
  // The trimmed accepted text; none when cancelled.
  tk::Future<std::optional<QString>> showInputDialog(const std::optional<QString>& entry);
  void store(const QList<QString>& list, const std::optional<QString>& chosen);
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
};

}  // namespace ov
