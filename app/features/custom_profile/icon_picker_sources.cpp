/*
 * Gathers the icons a picker can offer into tabs, then searches them and finds the tab to open on.
 * Set matches arrive already scored, while addresses used before are scored here and ranked
 * together with them. Each tab carries lower-case labels prepared once, at the same positions as
 * its icons, and the search reads those instead of the icons.
 */
#include "app/features/custom_profile/icon_picker_sources.h"

#include <QSet>
#include <QUrl>

#include "app/common/string.h"

namespace ov {

namespace {
bool isInlineIconAddress(const QString& url) { return url.startsWith(QLatin1String("data:")); }
}  // namespace

IconSetIcon recordIcon(const QString& url) {
  // A data address carries the image itself and has no file name to take, so the name stays empty
  // and iconLabelOf puts its substitute text there.
  return IconSetIcon{isInlineIconAddress(url) ? QString() : urlFileName(url), url};
}

QString iconLabelOf(const IconSetIcon& icon, const QString& localImage) {
  return icon.name.isEmpty() ? localImage : icon.label();
}

QList<IconSetIcon> iconsOfSets(const QList<IconSet>& sets) {
  QList<IconSetIcon> icons;
  qsizetype total = 0;
  for (const IconSet& s : sets) total += s.icons.size();
  icons.reserve(total);
  for (const IconSet& s : sets) icons.append(s.icons);
  return icons;
}

namespace {
IconSource sourceOf(QString key, QString title, QList<IconSetIcon> icons, const QString& localImage) {
  IconSource source{std::move(key), std::move(title), std::move(icons), {}};
  source.lowerLabels.reserve(source.icons.size());
  // Reads the icons from the finished source, since the parameter has been moved from. Labels must
  // keep the icons' order and count, as the search pairs them by index.
  for (const IconSetIcon& icon : source.icons) source.lowerLabels.append(iconLabelOf(icon, localImage).toLower());
  return source;
}
}  // namespace

QList<IconSource> iconSourcesOf(const QList<IconSet>& sets, const QList<QString>& recordUrls, const QString& name,
                                const QList<ScoredIcon>& setMatches, const QString& suggestedTitle,
                                const QString& localImage) {
  QList<IconSetIcon> records;
  records.reserve(recordUrls.size());
  for (const QString& url : recordUrls) records.append(recordIcon(url));
  QList<ScoredIcon> scored = setMatches;
  // Both score lists are merged before ranking, so a used address can come ahead of a set's icon.
  scored.append(scoreFor(records, name));
  QList<IconSetIcon> suggested = rankIconMatches(scored);
  QSet<QString> shown;
  for (const IconSetIcon& icon : suggested) shown.insert(icon.url);
  // Adds the used addresses the ranking did not return; marking each one as shown also drops
  // repeated records.
  for (const IconSetIcon& icon : records)
    if (!shown.contains(icon.url)) {
      shown.insert(icon.url);
      suggested.append(icon);
    }
  QList<IconSource> sources;
  if (!suggested.isEmpty())
    sources.append(sourceOf(QString::fromLatin1(kSuggestedIconSourceKey), suggestedTitle, std::move(suggested), localImage));
  for (const IconSet& s : sets)
    if (!s.icons.isEmpty()) sources.append(sourceOf(QString::number(s.id), s.name, s.icons, localImage));
  return sources;
}

std::optional<QString> initialIconSourceKey(const QList<IconSource>& sources, const std::optional<QString>& value) {
  if (sources.isEmpty()) return std::nullopt;
  if (value && !value->isEmpty())
    for (const IconSource& s : sources) {
      // An icon can be in the suggested tab and in its set; skipping the former opens the tab
      // where it belongs.
      if (s.suggested()) continue;
      for (const IconSetIcon& icon : s.icons)
        if (icon.url == *value) return s.key;
    }
  return sources.front().key;
}

QList<IconSource> searchIconSources(const QList<IconSource>& sources, const SearchQuery& query) {
  QList<IconSource> out;
  QSet<QString> shown;
  for (const IconSource& s : sources) {
    IconSource found{s.key, s.title, {}, {}};
    for (qsizetype i = 0; i < s.icons.size(); ++i) {
      const IconSetIcon& icon = s.icons[i];
      if (shown.contains(icon.url) || !query.matchesText(s.lowerLabels[i])) continue;
      // Marked only after a match, so an address whose label fails in one source can still be
      // found under another label in a later one.
      shown.insert(icon.url);
      found.icons.append(icon);
      found.lowerLabels.append(s.lowerLabels[i]);
    }
    if (!found.icons.isEmpty()) out.append(std::move(found));
  }
  return out;
}

IconDescription describeIcon(const QString& address, const QList<IconSet>& sets, const QString& localImage) {
  for (const IconSet& s : sets)
    for (const IconSetIcon& icon : s.icons)
      if (icon.url == address) return {iconLabelOf(icon, localImage), s.name};
  // Comes after the sets, so an inline image that belongs to a set keeps its label there. It must
  // precede the file-name step, which would otherwise work on the image data.
  if (isInlineIconAddress(address)) return {localImage, std::nullopt};
  IconDescription d{takeFirstValid(fileStem(urlFileName(address)), {address}), std::nullopt};
  const QUrl url(address);
  if (url.isValid() && !url.host().isEmpty()) d.subtitle = url.host();
  return d;
}

}  // namespace ov
