/*
 * Turns an exception into the one sentence shown to the user, trying the narrow matches before the
 * general ones. Network failures come first, then a core launch refused by policy, then the known
 * exception types, and last the exception's own text. The policy state comes through a reader
 * function passed in by the caller, so a given state can be supplied without asking the machine.
 * The network wording is kept per thread and rebuilt when the language changes.
 */
#include "app/common/app_localizations.h"

#include "app/common/exception.h"
#include "app/common/mitm_body.h"
#include "app/core/core_method.h"
#include "app/core/desktop/core_service.h"
#include "app/core/desktop/launchers.h"
#include "app/l10n/locale.h"
#include "app/models/mitm_modules/reader.h"
#include "app/models/profile.h"

namespace ov {

// The reference points at thread-local storage, and the next call on this thread after a language
// change replaces the object behind it. Use it at once; do not store it or pass it to another
// thread.
const NetworkMessages& currentNetworkMessages() {
  // One wording per event loop, replaced when the current language changes.
  thread_local std::optional<LocalizedNetworkMessages> messages;
  thread_local std::optional<l10n::Language> language;
  const AppLocalizations current = currentAppLocalizations();
  // On the first call `language` is empty and so differs from every real language, which fills
  // `messages` before it is dereferenced.
  if (language != current.tableLanguage()) {
    messages.emplace(current);
    language = current.tableLanguage();
  }
  return *messages;
}

SmartAppControlState smartAppControlStateOf(std::optional<int> value) {
  if (!value) return SmartAppControlState::unknown;
  switch (*value) {
    case 0: return SmartAppControlState::off;
    case 1: return SmartAppControlState::on;
    case 2: return SmartAppControlState::evaluation;
    default: return SmartAppControlState::unknown;
  }
}

SmartAppControlState readSmartAppControlState() { return SmartAppControlState::unknown; }

std::optional<QString> coreLaunchBlockedMessage(const std::exception_ptr& error, const AppLocalizations& messages,
                                                const SmartAppControlReader& readState) {
  const std::optional<int> osError = launchOsError(error);
  if (!osError) return std::nullopt;
  // ERROR_VIRUS_INFECTED-family codes Windows gives for a policy refusal, and this platform's
  // own refusal by a security module.
  const bool blocked = *osError == 225 || *osError == 577 || *osError == 1260 || isPolicyBlockedLaunch(error);
  if (!blocked) return std::nullopt;
  // Read only once the launch is known to be blocked; an empty reader counts as unknown.
  const SmartAppControlState state = readState ? readState() : SmartAppControlState::unknown;
  if (state == SmartAppControlState::on || state == SmartAppControlState::evaluation)
    return messages.coreBlockedBySmartAppControlTip();
  // Off and unknown both end here: code 1260 with the state off gives the general policy text with
  // 1260 in it.
  return messages.coreBlockedByPolicyTip(*osError);
}

QString userFacingErrorMessage(const std::exception_ptr& error, const AppLocalizations& messages,
                               const SmartAppControlReader& readState) {
  if (!error) return {};
  if (auto text = networkErrorMessage(error, LocalizedNetworkMessages(messages))) return *text;
  if (auto text = coreLaunchBlockedMessage(error, messages, readState)) return *text;
  // Rethrowing recovers the type behind the pointer. Handlers are tried from the top, so a base
  // class must stay below the types derived from it.
  try {
    std::rethrow_exception(error);
  } catch (const AgeSecretKeyRequiredException&) {
    return messages.ageSecretKeyRequiredTip();
  } catch (const ProfileContentException& e) {
    return e.reason() == ProfileContentException::Reason::webPage ? messages.profileIsWebPage() : messages.profileTooLarge();
  } catch (const ReleaseNotVerifiedException&) {
    return messages.updateNotVerified();
  } catch (const MitmBodyFormatError&) {
    return messages.httpBodyNotBase64();
  } catch (const MitmModuleTooLargeException&) {
    return messages.mitmModuleTooLarge();
  } catch (const CoreMethodException& e) {
    if (e.code() == u"rule_set_empty") return messages.ruleSetEmptyTip();
    if (e.code() == u"rule_set_mixed") return messages.ruleSetMixedTip();
    if (e.code() == u"rule_set_invalid") return messages.ruleSetInvalidTip();
    return e.message();
  } catch (const MessageException& e) {
    return e.message();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

QString coreSessionLostMessage(const std::exception_ptr& error, const AppLocalizations& messages) {
  const QString reason = error ? userFacingErrorMessage(error, messages) : QString();
  return reason.isEmpty() ? messages.coreStoppedDesc() : messages.coreStoppedWithReason(reason);
}

QString delayFailureText(int delay, const AppLocalizations& messages) {
  return delay == -1 ? messages.timeout() : messages.delayFailed();
}

}  // namespace ov
