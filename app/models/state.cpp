#include "app/models/state.h"

namespace ov {

ProxyState ProxyState::make(bool running, bool suspended, bool systemProxy, QList<QString> bypassDomain, qint64 port,
                            bool pacMode, const QString& pacScript) {
  return ProxyState{running && !suspended, systemProxy, std::move(bypassDomain), port,
                    pacMode ? std::optional<QString>(pacScript) : std::nullopt};
}

SystemProxySelectorState SystemProxySelectorState::make(bool systemProxy, QList<QString> bypassDomain, bool pacMode,
                                                        const QString& pacScript) {
  return SystemProxySelectorState{systemProxy, std::move(bypassDomain),
                                  pacMode ? std::optional<QString>(pacScript) : std::nullopt};
}

}  // namespace ov
