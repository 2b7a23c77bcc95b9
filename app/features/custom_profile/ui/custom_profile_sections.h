#pragma once

// The pages the custom profile page's rows open for one profile.

#include <QtGlobal>

#include "toolkit/widgets/component.h"

namespace ov {

tk::WidgetRef customRulesPage(qint64 profileId);
tk::WidgetRef customProvidersPage(qint64 profileId);
tk::WidgetRef customDnsPage(qint64 profileId);
tk::WidgetRef customDialersPage(qint64 profileId);
tk::WidgetRef customNtpPage(qint64 profileId);
tk::WidgetRef customSnifferPage(qint64 profileId);
tk::WidgetRef customTunPage(qint64 profileId);

}  // namespace ov
