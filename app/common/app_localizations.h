#pragma once

// The one sentence, in the table's language, that the user reads for a failure.

#include <QString>

#include <exception>
#include <functional>
#include <optional>

#include "app/common/network_error.h"
#include "app/l10n/l10n.h"

namespace ov {

// The network wording of the message table.
class LocalizedNetworkMessages : public NetworkMessages {
public:
  explicit LocalizedNetworkMessages(AppLocalizations messages) : _t(std::move(messages)) {}
  QString networkTimeoutError() const override { return _t.networkTimeoutError(); }
  QString networkHostLookupError() const override { return _t.networkHostLookupError(); }
  QString networkConnectionError() const override { return _t.networkConnectionError(); }
  QString networkTlsError() const override { return _t.networkTlsError(); }
  QString networkCancelledError() const override { return _t.networkCancelledError(); }
  QString networkRequestFailed(const QString& detail) const override { return _t.networkRequestFailed(detail); }
  QString unknownNetworkError() const override { return _t.unknownNetworkError(); }
  QString networkAccessDeniedError(int status) const override { return _t.networkAccessDeniedError(status); }
  QString networkNotFoundError(int status) const override { return _t.networkNotFoundError(status); }
  QString networkRateLimitedError() const override { return _t.networkRateLimitedError(); }
  QString networkServerError(int status) const override { return _t.networkServerError(status); }
  QString networkBadResponseError(int status) const override { return _t.networkBadResponseError(status); }

protected:
  AppLocalizations _t;
};

// The same for the app's own update: the user gave no address, so a missing server or file
// is not theirs to check.
class UpdateNetworkMessages final : public LocalizedNetworkMessages {
public:
  using LocalizedNetworkMessages::LocalizedNetworkMessages;
  QString networkHostLookupError() const override { return _t.updateHostLookupError(); }
  QString networkNotFoundError(int status) const override { return _t.updateNotFoundError(status); }
};

// The state of Windows Smart App Control; unknown where it cannot be read.
enum class SmartAppControlState { off, on, evaluation, unknown };
using SmartAppControlReader = std::function<SmartAppControlState()>;
// The registry value as Windows writes it: 0 off, 1 on, 2 evaluation; anything else unknown.
SmartAppControlState smartAppControlStateOf(std::optional<int> value);
// The reader of this machine (unknown where there is no such policy).
SmartAppControlState readSmartAppControlState();

// Text for any failure, never empty of meaning: the network wording, a blocked core launch, the
// known core and update failures, else the failure's own text (a MessageException's message).
QString userFacingErrorMessage(const std::exception_ptr& error, const AppLocalizations& messages,
                               const SmartAppControlReader& readState = readSmartAppControlState);

// Text for a core launch that an application control policy refused; nothing otherwise.
std::optional<QString> coreLaunchBlockedMessage(const std::exception_ptr& error, const AppLocalizations& messages,
                                                const SmartAppControlReader& readState = readSmartAppControlState);

// Text for a lost connection to the core; the error may be null.
QString coreSessionLostMessage(const std::exception_ptr& error, const AppLocalizations& messages);

// Text for a failed delay test: -1 is a time-out.
QString delayFailureText(int delay, const AppLocalizations& messages);

}  // namespace ov
