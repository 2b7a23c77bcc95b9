#include "app/providers/actions/preview.h"

#include "app/common/print.h"
#include "app/providers/actions/profiles_environment.h"
#include "app/providers/global_state.h"

namespace ov {

QCoro::Task<QString> PreviewProfile::load(ProviderContainer& container) const {
  const qint64 id = _profile.id;
  std::shared_ptr<ProfileSetup> setup = container.read(profilesEnvironmentProvider)->setup;
  std::exception_ptr failure;
  QString text;
  try {
    text = co_await setup->getProfileWithId(id);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return text;
  commonPrint().log(QStringLiteral("preview ") + QString::number(id) + QStringLiteral(" failed: ") + compactError(failure),
                    LogLevel::warning);
  RunFeedback& feedback = globalState().feedback();
  feedback.showErrorBanner(feedback.userFacingErrorMessage(failure));
  co_return QString();
}

}  // namespace ov
