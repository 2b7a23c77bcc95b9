#include "app/providers/service_status.h"

#include "app/core/core_handler_interface.h"
#include "app/providers/config.h"

namespace ov {

namespace {
// The ids are the core's service names (lowercase words joined by hyphens); the icon names
// are the pictures' file names.
struct TargetText {
  ServiceTarget target;
  const char* id;
  const char* label;
  const char* icon;
};
constexpr TargetText kTargets[] = {
    {ServiceTarget::google, "google", "Google", "google"},
    {ServiceTarget::github, "github", "GitHub", "github"},
    {ServiceTarget::youtube, "youtube", "YouTube", "youtube"},
    {ServiceTarget::chatgpt, "chatgpt", "ChatGPT", "openai"},
    {ServiceTarget::claude, "claude", "Claude", "claude"},
    {ServiceTarget::gemini, "gemini", "Gemini", "gemini"},
    {ServiceTarget::netflix, "netflix", "Netflix", "netflix"},
    {ServiceTarget::disneyPlus, "disney-plus", "Disney+", "disneyplus"},
    {ServiceTarget::primeVideo, "prime-video", "Prime Video", "primevideo"},
    {ServiceTarget::spotify, "spotify", "Spotify", "spotify"},
    {ServiceTarget::tiktok, "tiktok", "TikTok", "tiktok"},
    {ServiceTarget::discord, "discord", "Discord", "discord"},
    {ServiceTarget::bilibili, "bilibili", "Bilibili", "bilibili"},
};
constexpr qint64 kServiceCheckTimeoutMs = 10000;
}  // namespace

const QList<ServiceTarget>& allServiceTargets() {
  static const QList<ServiceTarget> all = [] {
    QList<ServiceTarget> out;
    for (const TargetText& t : kTargets) out.append(t.target);
    return out;
  }();
  return all;
}

QString serviceTargetId(ServiceTarget target) { return QLatin1String(kTargets[int(target)].id); }
QString serviceTargetLabel(ServiceTarget target) { return QLatin1String(kTargets[int(target)].label); }
QString serviceTargetIcon(ServiceTarget target) {
  return QStringLiteral("assets/images/services/") + QLatin1String(kTargets[int(target)].icon) + QStringLiteral(".svg");
}

QList<ServiceTarget> orderServiceTargets(const QList<QString>& order) {
  OrderedSet<ServiceTarget> ordered;
  for (const QString& id : order)
    for (const TargetText& t : kTargets)
      if (id == QLatin1String(t.id)) ordered.insert(t.target);
  for (ServiceTarget t : allServiceTargets()) ordered.insert(t);
  return ordered.items();
}

namespace {
const Provider<QList<QString>> serviceOrderProvider("serviceOrderProvider",
                                                   [](Ref& ref) { return ref.watch(appSettingProvider).serviceOrder; });
const Provider<QList<QString>> disabledServicesProvider(
    "disabledServicesProvider", [](Ref& ref) { return ref.watch(appSettingProvider).disabledServices; });
}  // namespace

const Provider<QList<ServiceTarget>> serviceTargetsProvider(
    "serviceTargetsProvider", [](Ref& ref) { return orderServiceTargets(ref.watch(serviceOrderProvider)); });

const Provider<QList<ServiceTarget>> enabledServiceTargetsProvider("enabledServiceTargetsProvider", [](Ref& ref) {
  const QList<ServiceTarget> ordered = ref.watch(serviceTargetsProvider);
  const QList<QString> disabled = ref.watch(disabledServicesProvider);
  QList<ServiceTarget> enabled;
  for (ServiceTarget t : ordered)
    if (!disabled.contains(serviceTargetId(t))) enabled.append(t);
  return enabled.isEmpty() ? ordered : enabled;
});

const NotifierProvider<ShownServiceCount> shownServiceCountProvider("shownServiceCountProvider", Lifetime::keepAlive);

ServiceProbeStatus serviceProbeStatusOf(const QString& text) {
  for (int s = 0; s <= int(ServiceProbeStatus::failed); ++s)
    if (serviceProbeStatusName(ServiceProbeStatus(s)) == text) return ServiceProbeStatus(s);
  return ServiceProbeStatus::failed;
}

QCoro::Task<OrderedMap<ServiceTarget, ServiceCheck>> checkServices(std::shared_ptr<CoreHandlerInterface> core,
                                                                   QString proxyName, QList<ServiceTarget> targets) {
  ServiceCheckParams params{std::move(proxyName), {}, kServiceCheckTimeoutMs};
  for (ServiceTarget t : targets) params.names.append(serviceTargetId(t));
  auto checking = core->serviceCheck(params);
  const QList<ServiceCheckItem> items = co_await std::move(checking);
  OrderedMap<ServiceTarget, ServiceCheck> checks;
  for (const ServiceCheckItem& item : items)
    for (const TargetText& t : kTargets)
      if (item.name == QLatin1String(t.id)) {
        checks.insert(t.target, ServiceCheck::fromItem(serviceProbeStatusOf(item.status), item));
        break;
      }
  co_return checks;
}

QCoro::Task<ServiceStatus::Answers> ServiceStatus::probe(ServiceTarget target, RouteState route) {
  const auto core = ref().read(coreHandlerProvider);
  auto checking = checkServices(core, route.proxied ? QString() : QStringLiteral("DIRECT"), {target});
  const OrderedMap<ServiceTarget, ServiceCheck> checks = co_await std::move(checking);
  Answers answers;
  if (const ServiceCheck* check = checks.find(target))
    answers.insert(target, ServiceProbeAnswer{*check, check->coreEpoch, check->routeVersion, check->hits,
                                              check->status == ServiceProbeStatus::timeout});
  co_return answers;
}

const NotifierProvider<ServiceStatus> serviceStatusProvider("serviceStatusProvider", Lifetime::keepAlive);

}  // namespace ov
