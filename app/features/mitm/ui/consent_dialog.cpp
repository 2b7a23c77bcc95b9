#include "app/features/mitm/ui/consent_dialog.h"

namespace ov {

QCoro::Task<bool> answerMitmModule(ProviderContainer&, MitmModule) { co_return false; }

QCoro::Task<void> offerMitmModule(ProviderContainer&, MitmModule) { co_return; }

}  // namespace ov
