#pragma once

// The small records that subsystem state derives for the screens, one per view concern. A
// provider notifies its listeners only when its new record differs from the old one, so equality
// is what keeps a screen from rebuilding. No JSON forms.

#include <QList>
#include <QString>
#include <optional>
#include <typeinfo>

#include "app/common/record.h"
#include "app/enum/enum.h"

namespace ov {

// A derived collection wrapped so that a newly built but equal one is not a change.
template <class T>
struct SelectValue {
  T value;

  friend bool operator==(const SelectValue& a, const SelectValue& b) { return a.value == b.value; }
  friend size_t qHash(const SelectValue& s, size_t seed = 0) {
    return hashCombine(hashCombine(seed, typeid(T).hash_code()), hashValue(s.value));
  }
  QString toText() const { return QStringLiteral("SelectValue(value: ") + textOf(value) + u')'; }
};

// The cards of the dashboard, in order: the app setting `dashboardWidgets`.
struct DashboardState {
  QList<DashboardWidget> dashboardWidgets;
  OV_RECORD(DashboardState, field("dashboardWidgets", &DashboardState::dashboardWidgets, kNoJson))
};

// The inputs of the system-proxy setting.
struct ProxyState {
  bool isStart = false;       // running and not suspended
  bool systemProxy = false;
  QList<QString> bassDomain;  // the bypass domains after the enabled MITM modules' edit (spelt so)
  qint64 port = 0;
  std::optional<QString> pacScript;  // only while PAC mode is on

  OV_RECORD(ProxyState, field("isStart", &ProxyState::isStart, kNoJson),
            field("systemProxy", &ProxyState::systemProxy, kNoJson),
            field("bassDomain", &ProxyState::bassDomain, kNoJson), field("port", &ProxyState::port, kNoJson),
            field("pacScript", &ProxyState::pacScript, kNoJson))

  static ProxyState make(bool running, bool suspended, bool systemProxy, QList<QString> bypassDomain, qint64 port,
                         bool pacMode, const QString& pacScript);
};

// The system-proxy settings as the settings view shows them.
struct SystemProxySelectorState {
  bool systemProxy = false;
  QList<QString> bypassDomain;  // unedited
  std::optional<QString> pacScript;  // only while PAC mode is on

  OV_RECORD(SystemProxySelectorState, field("systemProxy", &SystemProxySelectorState::systemProxy, kNoJson),
            field("bypassDomain", &SystemProxySelectorState::bypassDomain, kNoJson),
            field("pacScript", &SystemProxySelectorState::pacScript, kNoJson))

  static SystemProxySelectorState make(bool systemProxy, QList<QString> bypassDomain, bool pacMode,
                                       const QString& pacScript);
};

// The proxy that a selection finally resolves to.
struct SelectedProxyState {
  QString proxyName;
  bool group = false;  // true once the resolution looked the name up among the groups
  std::optional<QString> testUrl;  // of the last group passed through, when it has one

  OV_RECORD(SelectedProxyState, field("proxyName", &SelectedProxyState::proxyName, kNoJson),
            field("group", &SelectedProxyState::group, kNoJson),
            field("testUrl", &SelectedProxyState::testUrl, kNoJson))
};

}  // namespace ov
