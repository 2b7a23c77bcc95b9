/*
 * Checks how the typed WebDAV form is judged and how it becomes stored settings. The first test
 * runs a table of inputs through webDavFormIssue, which gives one issue or none; the second
 * follows saved settings through an edit and then through a change of the remote file name.
 */
#include "app/features/backup/webdav_form_logic.h"

#include <gtest/gtest.h>

#include "app/l10n/locale.h"

namespace ov::test {
namespace {

TEST(WebDavFormTest, TheFirstIssueInFieldOrderIsTheOneShown) {
  const AppLocalizations t = currentAppLocalizations();
  // The messages are written out in English, so the test needs a current locale that yields
  // English.
  const std::optional<WebDavIssue> address = WebDavIssue{WebDavField::uri, "Please enter a valid WebDAV address"};
  const std::optional<WebDavIssue> account = WebDavIssue{WebDavField::user, "Account cannot be empty"};
  const std::optional<WebDavIssue> password = WebDavIssue{WebDavField::password, "Password cannot be empty"};
  struct Case {
    const char* uri;
    const char* user;
    const char* password;
    std::optional<WebDavIssue> issue;
  };
  // The mailto address has a scheme but no host and is refused, while ftp passes: the check does
  // not insist on http.
  const Case cases[] = {
      {"", "", "", address},
      {"dav.example.test", "me", "pw", address},   // a bare host has no scheme
      {"https://", "me", "pw", address},           // nor a host
      {"mailto:me@dav.test", "me", "pw", address},
      {"ftp://dav.example.test", "me", "pw", std::nullopt},
      {"https://dav.example.test/dav/", "", "", account},  // the account's message first
      {"https://dav.example.test/dav/", "me", "", password},
      {"http://127.0.0.1:8080", "me", "pw", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(webDavFormIssue(c.uri, c.user, c.password, t), c.issue);
  }
}

TEST(WebDavFormTest, EditingKeepsTheFileNameAndBindingStartsWithTheDefault) {
  DAVProps stored;
  stored.uri = "https://old.test/";
  stored.user = "old";
  stored.fileName = "mine.zip";
  stored.lockedPassword = "sealed elsewhere";
  const DAVProps edited = webDavPropsFromForm("https://new.test/", "new", "pw", stored);
  EXPECT_EQ(edited.uri, "https://new.test/");
  EXPECT_EQ(edited.user, "new");
  EXPECT_EQ(edited.password, "pw");
  EXPECT_EQ(edited.fileName, "mine.zip");
  EXPECT_TRUE(edited.lockedPassword.isEmpty());  // a new password replaces the one that could not be opened
  EXPECT_EQ(webDavPropsFromForm("https://new.test/", "new", "pw", std::nullopt).fileName, "backup.zip");

  // Settings and a name give the new name, no name leaves the settings as they are, and no
  // settings stay none even with a name.
  EXPECT_EQ(withRemoteFileName(stored, QString("today.zip"))->fileName, "today.zip");
  EXPECT_EQ(withRemoteFileName(stored, std::nullopt), stored);
  EXPECT_EQ(withRemoteFileName(std::nullopt, QString("today.zip")), std::nullopt);
}

}  // namespace
}  // namespace ov::test
