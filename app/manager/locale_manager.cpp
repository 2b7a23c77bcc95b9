#include "app/manager/locale_manager.h"

#include "app/common/function.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/providers/app_state.h"

namespace ov {

std::unique_ptr<tk::StateBase> LocaleManager::createState() const { return std::make_unique<LocaleManagerState>(); }

void LocaleManagerState::didChangeDependencies() {
  const std::optional<Locale> locale = AppLocalizationsScope::maybeLocaleOf(context());
  if (locale == _lastSeen) return;
  _lastSeen = locale;
  // Published after the frame, and only if no other change came first: a change that returns
  // to the previous locale within the frame publishes nothing new.
  runAfterFrame([this, locale, token = aliveToken()] {
    if (!alive(token) || _lastSeen != locale) return;
    container().notifier(loadedLocaleProvider).setValue(locale ? std::optional(locale->toString()) : std::nullopt);
  });
}

}  // namespace ov
