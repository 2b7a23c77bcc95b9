/*
 * Shows the alert for a blocked save and checks its title, its bulleted issue text and its single
 * button, which closes it.
 */
#include "app/common/form/custom_issue_text.h"
#include "app/common/ui/form/custom_issue_views.h"

#include "tests/app/common_ui/dialogs_fixture.h"

#include <gtest/gtest.h>

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;

class SaveBlockedTest : public DialogsFixture {};

TEST_F(SaveBlockedTest, TheAlertIsTitledCantSaveWithTheIssuesAndOneButton) {
  mount();
  // An element inside the mounted app serves as the context to open the alert from.
  tk::BuildContext* context = tester.find([](tk::Element& e) { return typeid(e.widget()) == typeid(tk::SizedBox); });
  ASSERT_TRUE(context);
  // Two issues are joined into one message, each on a bulleted line.
  const QString text = customIssuesMessage({ReservedNameIssue{u"REJECT"_s}, EmptyNameIssue{}}, AppLocalizationsEn());
  bool closed = false;
  showSaveBlocked(*context, text).then([&](const std::optional<bool>&) { closed = true; });
  tester.pumpAndSettle();
  EXPECT_TRUE(shows(u"Can't save"_s));
  EXPECT_TRUE(showsText(u"\u2022 REJECT is a built-in policy name and cannot be used here"_s));
  EXPECT_FALSE(shows(u"Cancel"_s));
  ASSERT_TRUE(tap(u"Confirm"_s));
  // The future completes on closing, whatever its value.
  EXPECT_TRUE(closed);
  EXPECT_FALSE(shows(u"Can't save"_s));
}

}  // namespace
}  // namespace ov::testing
