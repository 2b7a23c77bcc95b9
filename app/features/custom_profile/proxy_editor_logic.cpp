/*
 * Turns each edit of a custom proxy into a new pair of proxy and option rows, leaving the caller's
 * proxy as it was. The writes of options and types all end in syncShownOptions, which decides the
 * rows that stay and has the proxy's emptyOptions rebuilt from them. The untouched set travels
 * along from write to write, because it alone tells a row that was opened and left empty from one
 * that lost its value. The remaining functions filter issues, compare layouts and turn the core's
 * decoding of a share link into a definition for the form.
 */
#include "app/features/custom_profile/proxy_editor_logic.h"

#include "app/common/exception.h"
#include "app/l10n/l10n.h"
#include "app/models/share_link.h"
#include "app/providers/custom_import.h"

namespace ov {

bool proxyHasValue(const CustomProxy& proxy, ProxyField field) { return !proxy.valueOf(field).is_null(); }

QList<ProxyField> shownOptionsIn(const CustomProxy& proxy) {
  QList<ProxyField> out;
  for (ProxyField f : proxy.options())
    if (proxyHasValue(proxy, f) || proxy.emptyOptions.contains(f)) out.append(f);
  return out;
}

ProxyOptionRows ProxyOptionRows::of(const CustomProxy& proxy) {
  ProxyOptionRows rows;
  rows.shown = shownOptionsIn(proxy);
  for (ProxyField f : proxy.emptyOptions)
    if (!proxyHasValue(proxy, f)) rows.untouched.insert(f);
  return rows;
}

// Rebuilds emptyOptions from nothing, so an entry the rows no longer justify can't survive. A
// shown field without a value that is not in untouched stays out.
CustomProxy ProxyOptionRows::apply(const CustomProxy& proxy, const QList<ProxyField>& rowsShown) const {
  CustomProxy out = proxy;
  out.emptyOptions = {};
  for (ProxyField f : rowsShown)
    if (!proxyHasValue(proxy, f) && untouched.contains(f)) out.emptyOptions.insert(f);
  return out;
}

// Walks a copy of the members, since remove changes the set during the loop.
void ProxyOptionRows::forgetFilled(const CustomProxy& proxy) {
  for (ProxyField f : QList<ProxyField>(untouched.items()))
    if (proxyHasValue(proxy, f)) untouched.remove(f);
}

// Walks the offered options instead of rows.shown, which gives field order and drops rows the
// proxy no longer offers. With A and B shown, B and C now offered and C unlocked, the result is B,
// C.
ProxyEditorWrite syncShownOptions(const CustomProxy& proxy, ProxyOptionRows rows, const QList<ProxyField>& unlocked) {
  QList<ProxyField> next;
  for (ProxyField f : proxy.options())
    if (rows.shown.contains(f) || unlocked.contains(f) || proxyHasValue(proxy, f)) next.append(f);
  // Has to happen before apply, which reads untouched; otherwise a newly unlocked empty row would
  // be missing from emptyOptions.
  for (ProxyField f : unlocked)
    if (!proxyHasValue(proxy, f)) rows.untouched.insert(f);
  CustomProxy written = rows.apply(proxy, next);
  rows.shown = std::move(next);
  return {std::move(written), std::move(rows)};
}

ProxyEditorWrite writeOption(const CustomProxy& current, ProxyField field, const Json& value, ProxyOptionRows rows) {
  const CustomProxy next = current.withField(field, value);
  // Unlocked options are the difference between what is offered before and after the write: A
  // before and A, B after gives B.
  const QList<ProxyField> before = current.options();
  QList<ProxyField> unlocked;
  for (ProxyField f : next.options())
    if (!before.contains(f)) unlocked.append(f);
  return syncShownOptions(next, std::move(rows), unlocked);
}

ProxyEditorWrite writeType(const CustomProxy& current, const QString& type, ProxyOptionRows rows) {
  return syncShownOptions(current.withType(type), std::move(rows));
}

ProxyEditorWrite addOption(const CustomProxy& current, ProxyField field, ProxyOptionRows rows) {
  Json value = current.valueOf(field);
  if (value.is_null()) {
    // A choice field with no choices keeps a null value and is then added as an untouched empty
    // row.
    if (proxyFieldKind(field) == ProxyFieldKind::choice) {
      const QList<QString>& choices = current.choicesOf(field);
      if (!choices.isEmpty()) value = toUtf8(choices.first());
    } else if (proxyFieldKind(field) == ProxyFieldKind::toggle) {
      value = true;
    }
  }
  // The field must be in shown before the write. It was already offered, so writeOption does not
  // count it as unlocked, and without a value syncShownOptions would drop it.
  if (!rows.shown.contains(field)) rows.shown.append(field);
  if (value.is_null()) rows.untouched.insert(field);
  return writeOption(current, field, value, std::move(rows));
}

// Both steps are needed: a field still in shown would stay as an empty row, and one still holding
// a value would be shown again because of it.
ProxyEditorWrite removeOption(const CustomProxy& current, ProxyField field, ProxyOptionRows rows) {
  rows.shown.removeAll(field);
  return writeOption(current, field, Json(), std::move(rows));
}

QList<ProxyField> hiddenOptions(const CustomProxy& proxy, const QList<ProxyField>& shown) {
  QList<ProxyField> out;
  for (ProxyField f : proxy.options())
    if (!shown.contains(f)) out.append(f);
  return out;
}

ProxyEditorShape proxyEditorShapeOf(const CustomProxy& proxy) {
  CustomProxy typed = proxy;
  for (const char* key : {"name", "server", "port", "network-name", "network-secret", "ipv4", "hostname"})
    typed = typed.withValue(QString::fromLatin1(key), Json());
  for (const auto& e : EnumTraits<ProxyField>::entries) {
    // Choice and toggle values are left in, so changing one changes the shape, while typing in a
    // text, number or secret row does not.
    const ProxyFieldKind kind = proxyFieldKind(e.value);
    const bool typedRow = kind == ProxyFieldKind::text || kind == ProxyFieldKind::number || kind == ProxyFieldKind::secret;
    if (typedRow && !typed.valueOf(e.value).is_null()) typed = typed.withValueAt(proxyFieldPath(e.value), Json());
  }
  // The options are asked of the proxy as given, since clearing values can change what is offered.
  return {std::move(typed.definition), proxy.options()};
}

QList<CustomIssue> shownProxyIssues(const QList<CustomIssue>& issues, bool isNew, bool saveAttempted) {
  if (!isNew || saveAttempted) return issues;
  QList<CustomIssue> out;
  for (const CustomIssue& i : issues)
    if (!i.is<NoProxySourceIssue>() && !i.is<CoreRejectedIssue>() && !i.is<EmptyNameIssue>()) out.append(i);
  return out;
}

bool marksProxyName(const QList<CustomIssue>& shown) {
  for (const CustomIssue& i : shown)
    if (i.is<EmptyNameIssue>() || i.is<DuplicateNameIssue>() || i.is<ReservedNameIssue>()) return true;
  return false;
}

Json jsonOfCoreMap(const CoreJsonMap& map) {
  Json out = Json::object();
  for (const auto& [key, value] : map) out[toUtf8(key)] = value;
  return out;
}

QList<QString> linkSubmitLines(const QString& entered, const QString& shownLink) {
  QList<QString> lines;
  for (const QString& line : entered.split(u'\n'))
    if (const QString trimmed = line.trimmed(); !trimmed.isEmpty()) lines.append(trimmed);
  // Blank input still counts as one line, so the list is never empty and the shown link, if
  // present, comes last.
  if (lines.isEmpty()) lines.append(QString());
  if (!shownLink.isEmpty()) lines.append(shownLink);
  return lines;
}

// Answers are matched by position: the first enteredLines belong to the entered text, the next one
// to the shown link. With enteredLines 1 and answers [m], [o], m is the new map and o the old one.
Json linkSubmitDefinition(const QList<QList<CoreJsonMap>>& decoded, qsizetype enteredLines, bool linkSent,
                          const Json& current, const AppLocalizations& t) {
  QList<CoreJsonMap> entered;
  // Appends every map of the line, so a single line that decodes to two proxies is refused as
  // well.
  for (qsizetype i = 0; i < enteredLines && i < decoded.size(); ++i) entered.append(decoded[i]);
  if (entered.isEmpty()) throw MessageException(t.shareLinksInvalid());
  if (entered.size() > 1) throw MessageException(t.singleShareLinkOnly());
  std::optional<Json> old;
  if (linkSent && decoded.size() > enteredLines && decoded[enteredLines].size() == 1)
    old = jsonOfCoreMap(decoded[enteredLines].first());
  return withUnlinkedFields(jsonOfCoreMap(entered.first()), old, current);
}

CustomProxy proxyFilledFromLink(const Json& map, const CustomProxy& current, const QList<CustomProxy>& stored,
                                const QSet<QString>& groupNames, const ProxyOptionRows& rows) {
  Json definition;
  const auto name = map.find("name");
  const bool nameless = name == map.end() || !name->is_string() || name->get<std::string>().empty();
  if (nameless && !current.name().isEmpty()) {
    definition = map;
    definition["name"] = toUtf8(current.name());
  } else {
    // The edited proxy is left out, or its own stored name would count as taken.
    QList<CustomProxy> others;
    for (const CustomProxy& p : stored)
      if (p.id != current.id) others.append(p);
    definition = importedCustomProxies({map}, others, groupNames).value(0).definition;
  }
  CustomProxy updated = current;
  updated.definition = definition;
  // Emptiness is judged on the proxy before the fill, and apply judges it again on the result. A
  // row the link fills is dropped from emptyOptions, and one that only lost its value through the
  // link is not added.
  QList<ProxyField> emptyBefore;
  for (ProxyField f : rows.shown)
    if (!proxyHasValue(current, f)) emptyBefore.append(f);
  return rows.apply(updated, emptyBefore);
}

}  // namespace ov
