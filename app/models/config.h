#pragma once

// The app's own stored settings: one JSON document under the preferences key "config".

#include <QList>
#include <QString>
#include <optional>

#include "app/common/record.h"
#include "app/models/app_setting_props.h"
#include "app/models/dav_props.h"
#include "app/models/hot_key_action.h"
#include "app/models/json_read.h"
#include "app/models/network_props.h"
#include "app/models/patch_clash_config.h"
#include "app/models/theme_props.h"

namespace ov {

// No hot key is bound in a fresh document.
const QList<HotKeyAction>& defaultHotKeyActions();
// The reader's 26 bypass entries followed by "<local>".
const QList<QString>& platformDefaultBypassDomain();

struct Config {
  std::optional<qint64> currentProfileId;  // none: no profile is current
  QList<HotKeyAction> hotKeyActions = defaultHotKeyActions();
  AppSettingProps appSettingProps;
  std::optional<DAVProps> davProps;  // none until WebDAV backup is set up
  NetworkProps networkProps;
  VpnProps vpnProps;
  ThemeProps themeProps;
  ProxiesStyleProps proxiesStyleProps;
  WindowProps windowProps;  // width and height 0: no size saved yet
  PatchClashConfig patchClashConfig;
  QList<QString> excludeSSIDs;  // Wi-Fi names on which the proxy pauses

  OV_RECORD(Config, field("currentProfileId", &Config::currentProfileId),
            field("hotKeyActions", &Config::hotKeyActions),
            field("appSettingProps", "appSettingProps", &Config::appSettingProps, 0,
                  &detail::salvagedObject<&AppSettingProps::safeFromJson>),
            field("davProps", &Config::davProps), field("networkProps", &Config::networkProps),
            field("vpnProps", &Config::vpnProps),
            field("themeProps", "themeProps", &Config::themeProps, 0,
                  &detail::salvagedObject<&ThemeProps::safeFromJson>),
            field("proxiesStyleProps", &Config::proxiesStyleProps),
            field("windowProps", "windowGeometry", &Config::windowProps),
            field("patchClashConfig", &Config::patchClashConfig),
            field("excludeSSIDs", &Config::excludeSSIDs))

  // The document of a fresh installation.
  static Config defaultDocument();
  // The start-up reader: null gives the fresh document, an object goes to fromJson; anything
  // else is logged and gives the fresh document.
  static Config realFromJson(const Json& json);
  // The salvaging reader: every readable value survives, damaged ones take their defaults and
  // are logged once under "config". Throws only for a value that is no object.
  static Config fromJson(const Json& json);
  // The strict reader: folds the older keys in and throws JsonReadError on the first damaged
  // value.
  static Config strictFromJson(const Json& json);
  // The stored text of the document: no text gives the fresh document; text that is not JSON
  // (a file cut short, values nested too deep, a number beyond range) keeps every value that was
  // complete, logs the reason and the place (never the text), then reads as realFromJson.
  // Never throws for any text.
  static Config fromStoredText(const QString& text);

  // Exactly the eleven keys; older keys are never written. Throws DataProtectionError when a
  // password cannot be sealed.
  Json toJson() const { return writeRecordFields(*this); }

  // Whether the stored document still holds a password in an older form (plain or scrambled);
  // the caller must store the settings again at once, so that it is kept sealed only.
  static bool storesOlderPasswords(const Json& document);
};
OV_RECORD_EXTERN(Config);

}  // namespace ov
