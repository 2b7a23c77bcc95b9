#pragma once

// What the window shows when the start failed: an app of its own that needs nothing of what the
// start was building (no state container, settings or database). It tells what went wrong,
// copies the details, clears all local data and leaves.

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "toolkit/foundation/listenable.h"
#include "toolkit/text/clipboard.h"
#include "toolkit/widgets/component.h"

namespace ov {

class Clock;

struct InitErrorActions {
  // Deletes the local data; a failure is shown and the screen stays.
  std::function<QCoro::Task<void>()> clearData;
  // Ends the process.
  std::function<QCoro::Task<void>()> exit;
  // Where "Copy" writes; null: the system's clipboard.
  std::shared_ptr<tk::Clipboard> clipboard;
  // The notice's timer; null: the app's clock.
  Clock* clock = nullptr;
};

// The clipboard text of "Copy".
QString initErrorDetails(const QString& error, const QString& stackTrace);

// The kit's application root seeded with 0xFF5433EB, in the system's theme mode and locale,
// glass and banners off, holding the screen.
class InitErrorApp final : public tk::StatelessWidget {
 public:
  InitErrorApp(QString error, QString stackTrace, InitErrorActions actions, std::optional<bool> dark = std::nullopt)
      : error(std::move(error)), stackTrace(std::move(stackTrace)), actions(std::move(actions)), dark(dark) {}
  QString error;
  QString stackTrace;
  InitErrorActions actions;
  // None: the system's brightness.
  std::optional<bool> dark;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

class InitErrorScreen final : public tk::StatefulWidget {
 public:
  static constexpr std::chrono::milliseconds kNoticeShown{4000};
  static constexpr double kMaxWidth = 720;

  InitErrorScreen(QString error, QString stackTrace, InitErrorActions actions)
      : error(std::move(error)), stackTrace(std::move(stackTrace)), actions(std::move(actions)) {}
  QString error;
  QString stackTrace;
  InitErrorActions actions;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
