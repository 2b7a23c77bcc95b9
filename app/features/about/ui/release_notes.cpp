/*
 * Turns a release's tag and body into styled text in two steps. releaseNoteLines decides the
 * wording, order and line breaks and gives each line a kind, without touching styles;
 * releaseNotesSpan then maps each kind to a text style and joins the lines into one span.
 */
#include "app/features/about/ui/release_notes.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/manager/system_services.h"
#include "app/models/changelog.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"

namespace ov {

namespace {

// An unknown type has no heading and gives an empty string.
QString changelogGroupLabel(const AppLocalizations& t, ChangelogType type) {
  switch (type) {
    case ChangelogType::breaking: return t.changelogBreaking();
    case ChangelogType::feat: return t.changelogFeatures();
    case ChangelogType::fix: return t.changelogFixes();
    case ChangelogType::perf: return t.changelogPerformance();
    case ChangelogType::revert: return t.changelogReverts();
    case ChangelogType::unknown: break;
  }
  return {};
}

}  // namespace

QList<ReleaseNoteLine> releaseNoteLines(const AppLocalizations& t, const QString& tag, const std::optional<QString>& body) {
  using Kind = ReleaseNoteLine::Kind;
  QList<ReleaseNoteLine> lines{{Kind::tag, tag + QStringLiteral(" \n")}};
  // A changelog that parses is used even when it has no visible groups; the result is then the tag
  // line alone.
  if (const std::optional<ChangelogVersion> version = parseReleaseChangelog(body)) {
    for (const ChangelogGroup& group : version->visibleGroups()) {
      // The leading line break leaves a blank line above each heading, because the line before
      // already ends in one. A fix group with the entry "Crash on start" adds "\n", its label and
      // "\n", then "• Crash on start\n".
      lines.append({group.type == ChangelogType::breaking ? Kind::breakingHeading : Kind::heading,
                    u'\n' + changelogGroupLabel(t, group.type) + u'\n'});
      for (const ChangelogEntry& entry : group.entries) lines.append({Kind::entry, QStringLiteral("• ") + entry.text + u'\n'});
    }
    return lines;
  }
  // The blank line between tag and list stays even if the body yields no items.
  lines.append({Kind::plainEntry, QStringLiteral("\n")});
  for (const QString& item : parseReleaseBody(body)) lines.append({Kind::plainEntry, QStringLiteral("- ") + item + QStringLiteral(" \n")});
  return lines;
}

tk::TextSpan releaseNotesSpan(tk::BuildContext& context, const QString& tag, const std::optional<QString>& body) {
  using Kind = ReleaseNoteLine::Kind;
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  const tk::TextStyle title = tavik::AppTextStyleExt::of(tavik::AppTextStyle::title2, context);
  const tk::TextStyle plain = tavik::AppTextStyleExt::of(tavik::AppTextStyle::subheadline, context);
  tk::TextStyle heading = tavik::AppTextStyleExt::of(tavik::AppTextStyle::subheadline, context, true);
  heading.color = scheme.primary;
  // Copied after the primary colour is set, so only the colour differs from an ordinary heading.
  tk::TextStyle breaking = heading;
  breaking.color = scheme.error;
  std::vector<tk::TextSpan> children;
  for (const ReleaseNoteLine& line : releaseNoteLines(AppLocalizations::of(context), tag, body)) {
    switch (line.kind) {
      case Kind::tag: children.emplace_back(line.text, title); break;
      case Kind::heading: children.emplace_back(line.text, heading); break;
      case Kind::breakingHeading: children.emplace_back(line.text, breaking); break;
      case Kind::entry:
      case Kind::plainEntry: children.emplace_back(line.text, plain); break;
    }
  }
  return tk::TextSpan(QString(), std::nullopt, std::move(children));
}

}  // namespace ov
