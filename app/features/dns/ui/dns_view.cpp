#include "app/features/dns/ui/dns_view.h"

#include "app/common/null_status_illustration.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/null_status_illustrations.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/tavik_ui/status/null_status.h"

namespace ov {

std::shared_ptr<DnsView> DnsView::profile(qint64 id) {
  auto view = tk::make<DnsView>();
  view->profileId = id;
  return view;
}

tk::WidgetRef DnsView::build(tk::BuildContext& context) const {
  const AppLocalizations& messages = AppLocalizations::of(context);
  auto status = tk::make<tavik::NullStatus>(illustrationOf(NullStatusIllustration::dns));
  status->title = messages.nullTip(messages.overrideEntries());
  auto scaffold = tk::make<Scaffold>(status);
  scaffold->title = QStringLiteral("DNS");
  return scaffold;
}

}  // namespace ov
