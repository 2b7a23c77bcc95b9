#pragma once

// What the actions ask of the screens, answered through the dialogs service: failures as
// banners, alerts and the failures sheet; the age secret key from its dialog.

#include "app/providers/actions/profiles_environment.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/guard/view_guard.h"

namespace ov {

class Dialogs;

class DialogsRunFeedback final : public RunFeedback {
 public:
  // `dialogs` null: the shared instance at each call.
  explicit DialogsRunFeedback(Dialogs* dialogs = nullptr) : _dialogs(dialogs) {}
  // The sentence of the current language for the failure.
  QString userFacingErrorMessage(std::exception_ptr error) override;
  QString tipTitle() override;
  void showErrorBanner(const QString& text) override;
  void showBanner(const QString& text) override;
  void showWarningBanner(const QString& text) override;
  void showAlert(const QString& content, const QString& title) override;
  void showFailures(const QList<UpdatingMessage>& failures) override;

 private:
  Dialogs& dialogs() const;
  Dialogs* _dialogs;
};

// The failures of work a view starts under its guard, shown as the wrappers show theirs:
// logged, then through the run feedback (the dialogs service in the program).
class FeedbackWorkFailures final : public tavik::WorkFailures {
 public:
  void show(std::exception_ptr error, const tavik::GuardOptions& options) override;
};

class DialogsProfilePrompts final : public ProfilePrompts {
 public:
  explicit DialogsProfilePrompts(Dialogs* dialogs = nullptr) : _dialogs(dialogs) {}
  QCoro::Task<std::optional<QString>> askAgeSecretKey() override;
  void popToFirstRoute() override;

 private:
  Dialogs& dialogs() const;
  Dialogs* _dialogs;
};

}  // namespace ov
