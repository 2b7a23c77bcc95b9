#pragma once

// The decisions of the custom proxy editor as plain functions: which option rows are shown and
// which of them are kept as empty rows, the writes of toggles, choices and added or removed
// options, the issues shown before and after a blocked save, and the quick edit through one
// share link (what the core's decoding yields and how it fills the form).

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

#include "app/common/json.h"
#include "app/common/ordered_map.h"
#include "app/core/core_handler_interface.h"
#include "app/models/custom_issue.h"
#include "app/models/custom_proxy.h"

namespace ov {

class AppLocalizations;

bool proxyHasValue(const CustomProxy& proxy, ProxyField field);

// The option rows a proxy shows when the editor opens: its options that hold a value or are
// among its empty options, in field order.
QList<ProxyField> shownOptionsIn(const CustomProxy& proxy);

// The rows the editor shows beyond the type's fields, and which of them the user added and has
// not filled since.
struct ProxyOptionRows {
  QList<ProxyField> shown;
  OrderedSet<ProxyField> untouched;

  // At the start: the shown options of the proxy, the untouched ones its empty options without value.
  static ProxyOptionRows of(const CustomProxy& proxy);
  // The proxy with its empty options: the members of `rows` without a value that are untouched.
  CustomProxy apply(const CustomProxy& proxy, const QList<ProxyField>& rows) const;
  // Options that received a value are no longer untouched.
  void forgetFilled(const CustomProxy& proxy);
};

struct ProxyEditorWrite {
  CustomProxy proxy;
  ProxyOptionRows rows;
};

// The options of `proxy` that stay shown (shown before, unlocked now, or holding a value), in
// field order; the unlocked ones without a value become untouched; the proxy takes its empty
// options from them.
ProxyEditorWrite syncShownOptions(const CustomProxy& proxy, ProxyOptionRows rows, const QList<ProxyField>& unlocked = {});
// A toggle, a choice, or an added or removed option written: the options it makes offered show
// at once as empty rows; those it stops offering go with their values.
ProxyEditorWrite writeOption(const CustomProxy& current, ProxyField field, const Json& value, ProxyOptionRows rows);
// A type picked: values that do not fit go, the type's defaults come; no option is unlocked.
ProxyEditorWrite writeType(const CustomProxy& current, const QString& type, ProxyOptionRows rows);
// An option added from "Add setting": shown, starting from its value, else the first choice of a
// choice field, true for a toggle, else empty (and then untouched).
ProxyEditorWrite addOption(const CustomProxy& current, ProxyField field, ProxyOptionRows rows);
ProxyEditorWrite removeOption(const CustomProxy& current, ProxyField field, ProxyOptionRows rows);
// The options offered but not shown, which "Add setting" lists.
QList<ProxyField> hiddenOptions(const CustomProxy& proxy, const QList<ProxyField>& shown);

// What the editor's layout shows of a proxy beyond the texts its text rows hold themselves: the
// definition without the values of text, number and secret rows (the name, server, port and the
// EasyTier texts among them), and the options offered. Equal shapes need no rebuild while typing.
struct ProxyEditorShape {
  Json definition;
  QList<ProxyField> options;
  friend bool operator==(const ProxyEditorShape&, const ProxyEditorShape&) = default;
};
ProxyEditorShape proxyEditorShapeOf(const CustomProxy& proxy);

// The issues the banner shows: all of them for a stored proxy or after a blocked save; for a new
// proxy before that, none about its empty name, a missing source or the core's verdict.
QList<CustomIssue> shownProxyIssues(const QList<CustomIssue>& issues, bool isNew, bool saveAttempted);
// Whether a shown issue concerns the name (empty, reserved, duplicate).
bool marksProxyName(const QList<CustomIssue>& shown);

Json jsonOfCoreMap(const CoreJsonMap& map);

// The lines the core is asked to decode for an entered text: its non-blank lines, trimmed (so
// that two pasted links read as two), then the shown link when there is one.
QList<QString> linkSubmitLines(const QString& entered, const QString& shownLink);
// The definition a quick-edit submit yields from the core's decoding of linkSubmitLines: fails
// with a MessageException when the entered lines give no proxy or several; otherwise the decoded
// map, with the current definition's fields the shown link could not carry when the type stayed.
Json linkSubmitDefinition(const QList<QList<CoreJsonMap>>& decoded, qsizetype enteredLines, bool linkSent,
                          const Json& current, const AppLocalizations& t);

// The edited proxy after a fill from a decoded link: the link's definition whole, keeping id,
// order and the current name when the link has none; otherwise the link's name made free among
// the reserved names, the group names and the other stored proxies. Empty option rows the user
// never filled stay when the link gives them no value.
CustomProxy proxyFilledFromLink(const Json& map, const CustomProxy& current, const QList<CustomProxy>& stored,
                                const QSet<QString>& groupNames, const ProxyOptionRows& rows);

}  // namespace ov
