#pragma once

// How traffic reaches the proxy, in the settings document: the system proxy with its bypass
// list or PAC script and the proxy authentication ("networkProps"), and the VPN mode's options
// with its per-application lists ("vpnProps").

#include <QList>
#include <QString>

#include "app/common/record.h"
#include "app/enum/access_control.h"

namespace ov {

// The reader's default bypass list (26 entries); the fresh settings document adds "<local>".
const QList<QString>& defaultBypassDomain();
// The default PAC script; "%mixed-port%" marks where the local mixed port belongs.
const QString& defaultPacScript();

// User name and password that local clients must present to the core's proxy ports.
struct AuthenticationProps {
  bool enable = false;
  QString username;
  QString password;  // plain in memory only; sealed in JSON
  // The stored sealed password when this account or machine could not open it: written back
  // unchanged until a new password is entered (withPassword), so that saving loses nothing.
  QString lockedPassword;

  OV_RECORD(AuthenticationProps, field("enable", &AuthenticationProps::enable),
            field("username", &AuthenticationProps::username),
            field("password", &AuthenticationProps::password, kSecret),
            field("lockedPassword", &AuthenticationProps::lockedPassword, kSecret | kNoJson))

  // "protectedPassword" is opened when present; else an older plain "password" is taken (and
  // sealed at the next write). A sealed password that does not open is kept in lockedPassword.
  static AuthenticationProps fromJson(const Json& json);
  // "enable", "username", "protectedPassword"; never a plain "password".
  Json toJson() const;
  // AuthenticationProps(enable: …, username: …, password: ***)
  QString toText() const;

  // A copy holding the newly entered password (the locked one is discarded).
  AuthenticationProps withPassword(const QString& newPassword) const;
  // The stored password could not be opened here; the user has to enter it again.
  bool passwordNeedsReentry() const { return password.isEmpty() && !lockedPassword.isEmpty(); }

  // The credentials for the core's ports: none while authentication is off or has no user
  // name; "user:password" otherwise. While the password is empty (never entered, or stored for
  // another account and not entered again) the ports stay closed to everyone: the credential
  // then carries a random password that no client knows, fixed for the life of the process.
  QList<QString> credentials() const;
};

struct NetworkProps {
  bool systemProxy = true;
  QList<QString> bypassDomain = defaultBypassDomain();
  bool pacMode = false;
  QString pacScript = defaultPacScript();
  bool bypassPrivateRoute = true;
  bool appendSystemDns = false;
  AuthenticationProps authentication;

  OV_RECORD(NetworkProps, field("systemProxy", &NetworkProps::systemProxy),
            field("bypassDomain", &NetworkProps::bypassDomain),
            field("pacMode", &NetworkProps::pacMode), field("pacScript", &NetworkProps::pacScript),
            field("bypassPrivateRoute", &NetworkProps::bypassPrivateRoute),
            field("appendSystemDns", &NetworkProps::appendSystemDns),
            field("authentication", &NetworkProps::authentication))
};

struct AccessControlProps {
  bool enable = false;
  AccessControlMode mode = AccessControlMode::rejectSelected;
  QList<QString> acceptList;  // application package names
  QList<QString> rejectList;
  AccessSortType sort = AccessSortType::none;
  bool isFilterSystemApp = true;
  bool isFilterNonInternetApp = true;

  OV_RECORD(AccessControlProps, field("enable", &AccessControlProps::enable),
            field("mode", &AccessControlProps::mode),
            field("acceptList", &AccessControlProps::acceptList),
            field("rejectList", &AccessControlProps::rejectList),
            field("sort", &AccessControlProps::sort),
            field("isFilterSystemApp", &AccessControlProps::isFilterSystemApp),
            field("isFilterNonInternetApp", &AccessControlProps::isFilterNonInternetApp))

  bool hasPackages() const { return !acceptList.isEmpty() || !rejectList.isEmpty(); }
};

struct VpnProps {
  bool enable = true;
  bool systemProxy = true;
  bool ipv6 = false;
  bool allowBypass = true;
  bool dnsHijacking = false;
  AccessControlProps accessControlProps;

  OV_RECORD(VpnProps, field("enable", &VpnProps::enable),
            field("systemProxy", &VpnProps::systemProxy), field("ipv6", &VpnProps::ipv6),
            field("allowBypass", &VpnProps::allowBypass),
            field("dnsHijacking", &VpnProps::dnsHijacking),
            field("accessControlProps", &VpnProps::accessControlProps))
};

}  // namespace ov
