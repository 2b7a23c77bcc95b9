#pragma once

// The localised names of the enumerations the user sees. Each reads the table of the current
// locale when called, so it can be used anywhere; a text read before a change of language keeps
// the old language until it is read again.

#include <QString>

#include <optional>

#include "app/enum/appearance.h"
#include "app/enum/backup.h"
#include "app/enum/core_config.h"
#include "app/enum/core_event.h"
#include "app/enum/hot_key.h"
#include "app/enum/navigation.h"
#include "app/enum/proxies_view.h"
#include "app/enum/record_list.h"
#include "app/enum/update.h"
#include "app/l10n/locale.h"

namespace ov {

QString label(PageLabel value);
QString label(DnsQueryInitiator value);
QString label(ConnectionFailureKind value);
// Nothing for `failed`.
std::optional<QString> label(ConnectionEndReason value);
QString label(UpdateChannel value);
QString label(Mode value);
QString label(HotAction value);
QString label(ColorStyle value);
QString label(RestoreStrategy value);
QString label(ProxyCardType value);
QString label(ProxiesType value);
// The name of one of the seven table languages in the current language; any other locale (one
// with a script or region too) is named by its text form.
QString label(const Locale& locale);
// The language's name in that language ("Français"), as its speakers look for it in a list.
QString nativeLabel(const Locale& locale);
// A filter's label as shown: a default filter's stored English label ("Hong Kong") in the current
// language; any other label as the user wrote it.
QString shownFilterLabel(const QString& stored);
// The facets that have a title: network, rule and level.
std::optional<QString> title(RecordFacetKind value);

}  // namespace ov
