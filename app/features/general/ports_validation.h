#pragma once

// The five local listeners the ports form edits together: their order, labels and defaults, the
// check of each field against the others, and the patch they are stored into. A port of 0 turns
// an optional listener off; the mixed port is never off.

#include <QString>

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "app/l10n/l10n.h"
#include "app/models/patch_clash_config.h"

namespace ov {

// In the form's order: it decides the rows, which message the banner shows and the last field.
enum class PortField { mixed, http, socks, redir, tproxy };

struct PortFieldInfo {
  PortField field;
  QString (AppLocalizations::*label)() const;
  bool optional;  // 0 accepted: the listener is off
  qint64 defaultValue;
};

inline constexpr int kPortFieldCount = 5;
inline constexpr qint64 kMinPort = 1024;
inline constexpr qint64 kMaxPort = 49151;
inline constexpr int kPortMaxDigits = 5;

const std::array<PortFieldInfo, kPortFieldCount>& portFields();
const PortFieldInfo& portFieldInfo(PortField field);

// The fields' texts, in field order.
using PortTexts = std::array<QString, kPortFieldCount>;

// The message for `field`'s text among all five texts, or none. First match wins: empty, not a
// number, 0 on an optional field (accepted), outside 1024-49151, equal to another field's value.
std::optional<QString> validatePort(PortField field, const PortTexts& texts, const AppLocalizations& t);

// Every field with a message, in field order.
std::vector<std::pair<PortField, QString>> portIssues(const PortTexts& texts, const AppLocalizations& t);

PortTexts portTextsOf(const PatchClashConfig& patch);
// The patch with the five ports read from texts that have no issue; everything else kept.
PatchClashConfig withPorts(PatchClashConfig patch, const PortTexts& texts);
// 7890 and four zeros.
PatchClashConfig withDefaultPorts(PatchClashConfig patch);

}  // namespace ov
