// The lines of an update offer's notes: the changelog's groups when the body has a readable one,
// else the body's list lines.
#include "app/features/about/ui/release_notes.h"

#include <gtest/gtest.h>

#include "app/l10n/locale.h"

namespace ov {
namespace {

using Kind = ReleaseNoteLine::Kind;

TEST(ReleaseNotes, ChangelogGroupsOrTheBodysListLines) {
  const AppLocalizations t = currentAppLocalizations();
  const QString changelog = QStringLiteral(
      "- ignored list line\n<!-- harbex:changelog:json {\"schemaVersion\": 2, \"versions\": [{\"version\": \"1.2.3\", "
      "\"tag\": \"v1.2.3\", \"groups\": [{\"type\": \"breaking\", \"entries\": [{\"id\": \"1\", \"text\": \"Dropped X\"}]}, "
      "{\"type\": \"fix\", \"entries\": [{\"id\": \"2\", \"text\": \"Crash\"}, {\"id\": \"3\", \"text\": \"Leak\"}]}]}]} -->");
  EXPECT_EQ(releaseNoteLines(t, "v1.2.3", changelog),
            (QList<ReleaseNoteLine>{{Kind::tag, "v1.2.3 \n"},
                                    {Kind::breakingHeading, "\nBreaking changes\n"},
                                    {Kind::entry, "• Dropped X\n"},
                                    {Kind::heading, "\nBug fixes\n"},
                                    {Kind::entry, "• Crash\n"},
                                    {Kind::entry, "• Leak\n"}}));

  // Schema 1 is not read: the list lines of the body stand in.
  const QString old = QStringLiteral("- one\n-  two \n<!-- harbex:changelog:json {\"schemaVersion\": 1} -->");
  EXPECT_EQ(releaseNoteLines(t, "v1.2.3", old),
            (QList<ReleaseNoteLine>{{Kind::tag, "v1.2.3 \n"},
                                    {Kind::plainEntry, "\n"},
                                    {Kind::plainEntry, "- one \n"},
                                    {Kind::plainEntry, "- two \n"}}));
}

}  // namespace
}  // namespace ov
