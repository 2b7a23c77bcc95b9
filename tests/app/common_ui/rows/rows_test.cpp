/*
 * Checks the rows of settings and detail pages, first through plain calls to items, formatters and
 * layout rules, then as widgets inside a whole app. The widget tests share RowsTest: show mounts a
 * page under a new navigator, tap acts on it by its text, and the outcome is read from the visible
 * text, the clipboard, recorded callbacks or the provider container. Because show starts afresh,
 * one test can go through several widths, themes or row kinds in a loop. The last test compares
 * whole pages with stored pictures, one for each theme.
 */
#include "app/common/ui/details/chip_title.h"
#include "app/common/ui/details/detail_rows.h"
#include "app/common/ui/details/subscription_info_view.h"
#include "app/common/ui/rows/config_items.h"
#include "app/common/ui/rows/list_item.h"
#include "app/common/validators/validators.h"
#include "app/tavik_ui/forms/input_dialog.h"
#include "app/tavik_ui/lists/item_positions.h"
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/routes/open_container.h"
#include "app/tavik_ui/sheets/sheet_scopes.h"
#include "tests/app/common_ui/dialogs_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "toolkit/rendering/rich_paragraph.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/editable_text.h"
#include "toolkit/widgets/media_query.h"

namespace ov::testing {
namespace {

using tk::WidgetRef;

class TestText final : public ValueNotifier<QString> {};
// A test sets this value before a row watches it, so the provider has to last without listeners.
const NotifierProvider<TestText> testTextProvider("testTextProvider", Lifetime::keepAlive);

// Builds an item over testTextProvider from three callbacks: read the value, name the row, write
// the value. Every write also raises the caller's counter, which tells a skipped write from one
// that stores the same text again. The counter is held by pointer and must outlive the item.
std::shared_ptr<ConfigTextItem> portItem(int* writes) {
  auto item = std::make_shared<ConfigTextItem>([](StateWatches& w, const tk::BuildContext& c) { return w.watch(c, testTextProvider); },
                                               [](const AppLocalizations&) { return QStringLiteral("Port"); },
                                               [writes](ProviderContainer& c, const QString& v) {
                                                 ++*writes;
                                                 c.notifier(testTextProvider).setValue(v);
                                               });
  item->normalizer = trimmedText;
  // The validator gets the normalised text, so " 7890 " is judged as "7890" and spaces alone count
  // as empty.
  item->validator = validatePortRange;
  return item;
}

TEST(ConfigTextItem, NormalisesValidatesAndWritesOnlyChanges) {
  int writes = 0;
  auto item = portItem(&writes);
  const AppLocalizations en = AppLocalizationsEn();
  struct Case {
    const char* name;
    QString entered;
    std::optional<QString> error;
  };
  // The empty check comes with the row's own title in its message, while 65536, one above the
  // highest port, gets as far as the validator.
  const Case checks[] = {
      {"trimmed port", QStringLiteral(" 7890 "), std::nullopt},
      {"empty", QString(), QStringLiteral("Port cannot be empty")},
      {"blank trims to empty", QStringLiteral("   "), QStringLiteral("Port cannot be empty")},
      {"the validator speaks", QStringLiteral("65536"), QStringLiteral("Enter a port or a range such as 443 or 8000-9000")},
  };
  for (const Case& c : checks) EXPECT_EQ(item->validate(c.entered, en), c.error) << c.name;
  // changeFor takes the entered text and the current value and returns what to write, or nullopt
  // for nothing. The input is trimmed before it is compared, so spaces around the current value do
  // not make a change.
  EXPECT_EQ(item->changeFor(QStringLiteral(" 7890 "), QStringLiteral("80")), std::optional<QString>(QStringLiteral("7890")));
  EXPECT_EQ(item->changeFor(QStringLiteral(" 7890 "), QStringLiteral("7890")), std::nullopt);  // unchanged
  EXPECT_EQ(item->changeFor(std::nullopt, QStringLiteral("7890")), std::nullopt);              // dismissed
  // From here on the same item accepts empty text. An optional holding an empty string then means
  // "write empty", which is different from nullopt.
  item->allowEmpty = true;
  EXPECT_EQ(item->validate(QString(), en), std::nullopt);
  EXPECT_EQ(item->changeFor(QString(), QStringLiteral("7890")), std::optional<QString>(QString()));
  // A normaliser that declines keeps the input.
  item->normalizer = [](const QString&) -> std::optional<QString> { return std::nullopt; };
  EXPECT_EQ(item->_normalize(QStringLiteral(" a ")), std::optional<QString>(QStringLiteral(" a ")));
}

TEST(ConfigOptionsItem, AFilterNeverHidesTheCurrentValue) {
  ConfigOptionsItem<int> item([](StateWatches&, const tk::BuildContext&) { return 2; }, [](const AppLocalizations&) { return QStringLiteral("N"); },
                              [](ProviderContainer&, const int&) {}, {1, 2, 3, 4}, [](const int& v) { return QString::number(v); });
  const auto even = [](const int& v) { return v % 2 == 0; };
  EXPECT_EQ(item.offered(3, nullptr), (std::vector<int>{1, 2, 3, 4}));
  // 3 fails the filter but stays because it is the current value, and it keeps its place in the
  // list's order. Once 2 is current, 3 is dropped.
  EXPECT_EQ(item.offered(3, even), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(item.offered(2, even), (std::vector<int>{2, 4}));
}

TEST(SubscriptionInfoTexts, TrafficUsageAndExpiry) {
  // Units step by 1024, with at most one decimal and no trailing ".0". 1374389534720 bytes are
  // 1.25 TB and round up to 1.3TB. TB is the last unit, so 1024 of them stay "1024TB".
  const std::pair<qint64, const char*> amounts[] = {{0, "0B"},        {1023, "1023B"},          {1024, "1KB"},
                                                    {1536, "1.5KB"},  {1048576, "1MB"},         {1099511627776, "1TB"},
                                                    {1374389534720, "1.3TB"}, {1125899906842624, "1024TB"}};
  for (const auto& [bytes, text] : amounts) EXPECT_EQ(trafficText(bytes), QString::fromUtf8(text)) << bytes;
  const AppLocalizations en = AppLocalizationsEn();
  // Used traffic is upload plus download: 512 + 1024 = 1536 bytes, shown as 1.5KB.
  EXPECT_EQ(usageText({.upload = 512, .download = 1024, .total = 1048576, .expire = 0}), QStringLiteral("1.5KB / 1MB"));
  EXPECT_EQ(expireText(0, en), QStringLiteral("Never expires"));
  // Only the length is checked, since the day itself can differ with the time zone of the machine.
  EXPECT_EQ(expireText(1767225600, en).size(), 10);  // yyyy-MM-dd in local time
  EXPECT_EQ(usedShare({.upload = 0, .download = 3000, .total = 1000, .expire = 0}), 1.0);  // clamped
  EXPECT_EQ(usedShare({.upload = 250, .download = 250, .total = 1000, .expire = 0}), 0.5);
  // A total of zero gives a share of 0 instead of a division by zero.
  EXPECT_EQ(usedShare({.upload = 1, .download = 1, .total = 0, .expire = 0}), 0.0);
  // What counts is the width left over: 200 − 100 − 88 = 12 is still enough, while 89 leaves 11
  // and the date has to go.
  EXPECT_TRUE(usageKeepsExpiry(200, 100, 88));
  EXPECT_FALSE(usageKeepsExpiry(200, 100, 89));
}

TEST(ChipTitleLayout, TheExpiryChipNeedsRoomForTheTitle) {
  struct Case {
    double available, title, chips;
    bool fits;
  };
  // The chips take their own width plus 8, and the rest must hold the title or half the available
  // width, whichever is smaller. In the last case 100 − 43 − 8 = 49 falls short of 50.
  const Case cases[] = {
      {300, 100, 150, true},   // 300 − 158 = 142 ≥ 100
      {300, 200, 150, false},  // 142 < min(200, 150)
      {300, 140, 152, true},   // exactly the title's width left
      {300, 141, 152, false},
      {100, 400, 40, true},    // a long title needs only half the width: 52 ≥ 50
      {100, 400, 43, false},
  };
  for (const Case& c : cases) EXPECT_EQ(expireChipFits(c.available, c.title, c.chips), c.fits) << c.available << " " << c.title;
}

// Adds show to the dialogs fixture, which mounts a page in a full app with theme, navigator and
// localisations, at a chosen width and brightness.
class RowsTest : public DialogsFixture {
 protected:
  // `home` on a fresh root: a root kept from an earlier call would keep its navigator and with it
  // the earlier home page.
  void show(WidgetRef home, double width = 500, tk::Brightness brightness = tk::Brightness::light) {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    // The size is set while no app is mounted, so the new app sees the right width from its first
    // build.
    tk::MediaQueryData media = tester.mediaData();
    media.size = QSizeF(width, 700);
    tester.setMediaData(media);
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = brightness}));
    app->navigatorKey = tavik::rootNavigatorKey();
    app->home = home;
    // English is the only locale offered, so the texts that the tests look for do not depend on
    // the machine's language.
    tester.pumpWidget(tk::make<AppLocalizationsRoot>(app, [] { return QList<Locale>{Locale{"en", {}, {}}}; }));
    tester.pumpAndSettle();
  }
};

TEST_F(RowsTest, ChevronPaddingFollowsTheViewWidth) {
  // The two sides change at different widths: the end padding grows somewhere between 300 and 401,
  // the start padding only between 401 and 500.
  for (const auto& [width, start, end] : {std::tuple{401.0, 16.0, 14.0}, std::tuple{500.0, 20.0, 14.0}, std::tuple{300.0, 16.0, 10.0}}) {
    tk::EdgeInsetsDirectional seen;
    show(tk::make<tk::Builder>([&seen](tk::BuildContext& c) {
           seen = ListItem::chevronPaddingOf(c);
           return tk::SizedBox::shrink();
         }),
         width);
    EXPECT_EQ(seen.start, start) << width;
    EXPECT_EQ(seen.end, end) << width;
    EXPECT_EQ(seen.top, 0);
  }
}

TEST_F(RowsTest, ATrimmingTextItemWritesTheTrimmedValueOnceAndRefusesEmpty) {
  int writes = 0;
  // Starts from another value, so that the first submit is a real change.
  container().notifier(testTextProvider).setValue(QStringLiteral("80"));
  show(tk::make<tk::Align>(tk::Alignment::topLeft(), portItem(&writes)));
  // Goes the way a user does: a tap on the row opens the dialog, the text goes into its
  // controller, and submit runs the item's checks. The row must be reachable, so no dialog may be
  // open when this is called.
  auto submit = [&](const QString& text) {
    EXPECT_TRUE(tap(QStringLiteral("Port"))) << probe.describe();
    auto* dialog = tester.findState<tavik::InputDialogState>();
    EXPECT_NE(dialog, nullptr);
    // EXPECT_NE records a failure but carries on, so a null dialog has to be stopped here.
    if (!dialog) return;
    dialog->controller().setText(text);
    dialog->submit();
    tester.pumpAndSettle();
  };
  submit(QStringLiteral(" 7890 "));
  EXPECT_EQ(container().read(testTextProvider), QStringLiteral("7890"));
  EXPECT_EQ(writes, 1);
  EXPECT_TRUE(showsText(QStringLiteral("7890")));  // the value is the row's subtitle
  submit(QStringLiteral("7890"));
  EXPECT_EQ(writes, 1);  // unchanged: nothing written
  // This comes last because the refused dialog stays open over the row.
  submit(QString());
  EXPECT_NE(tester.findState<tavik::InputDialogState>(), nullptr);  // the dialog stays open
  EXPECT_TRUE(showsText(QStringLiteral("Port cannot be empty")));
  EXPECT_EQ(writes, 1);
}

TEST_F(RowsTest, RowActions) {
  std::vector<bool> toggled;
  int taps = 0;
  std::vector<QString> chosen;
  auto toggle = ListItem::toggle(tk::make<tk::Text>(QStringLiteral("Auto start")), false, [&](bool v) { toggled.push_back(v); });
  auto plain = tk::make<ListItem>(tk::make<tk::Text>(QStringLiteral("About")));
  plain->onTap = [&] { ++taps; };
  // The current value, "Other", is deliberately not one of the three options.
  auto options = ListItem::options<QString>([&](const QString& v) { chosen.push_back(v); },
                                            {QStringLiteral("Rule"), QStringLiteral("Global"), QStringLiteral("Direct")},
                                            [](const QString& v) { return v; }, tk::make<tk::Text>(QStringLiteral("Mode")),
                                            QStringLiteral("Other"));
  auto column = tk::make<tk::Column>(std::vector<WidgetRef>{toggle, plain, options});
  show(tk::make<tk::Align>(tk::Alignment::topLeft(), column));
  ASSERT_TRUE(tap(QStringLiteral("Auto start")));  // the row, not only its switch
  // The callback receives the new value, the opposite of the false the row was built with, and
  // exactly once.
  EXPECT_EQ(toggled, std::vector<bool>{true});
  ASSERT_TRUE(tap(QStringLiteral("About")));
  EXPECT_EQ(taps, 1);
  // A value outside the options shows its own text and marks no entry.
  EXPECT_TRUE(showsText(QStringLiteral("Other")));
  const auto& a = std::get<_OptionsAction>(options->action);
  EXPECT_EQ(a.current, std::nullopt);
  // The action works with indexes, and the row turns them back into values: index 1 is "Global".
  a.onChanged(1);
  EXPECT_EQ(chosen, std::vector<QString>{QStringLiteral("Global")});
}

// Where an open row puts its page: wide, a nested extend sheet that is a full page unless the
// row asks otherwise; narrow, the row itself grows into the page (the container route, closed
// on the grouped row's shape) and the page's result comes back to the row.
TEST_F(RowsTest, AnOpenRowOpensItsPageAsTheLayoutAndForceFullSay) {
  struct Case {
    const char* name;
    double width;
    bool forceFull;
    std::optional<tavik::SheetType> sheet;  // the page's sheet; none: the container route
  };
  const Case cases[] = {
      {"wide, full", 1000, true, tavik::SheetType::page},
      {"wide, side sheet", 1000, false, tavik::SheetType::sideSheet},
      {"narrow", 360, true, std::nullopt},
  };
  // Outlive the loop: a sheet left open tells its row when the next case's root replaces it.
  std::vector<std::optional<tk::RouteResult>> resultsOf[std::size(cases)];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The loop variable is a reference into the array, so the pointer difference is the index of
    // the case.
    auto& results = resultsOf[&c - cases];
    // Both are filled in when the page is built, which happens after the tap.
    std::optional<tavik::SheetType> seen;
    tk::BuildContext* pageContext = nullptr;
    auto page = tk::make<tk::Builder>([&](tk::BuildContext& at) -> WidgetRef {
      pageContext = &at;
      const tavik::SheetProvider* sheet = tavik::SheetProvider::of(at);
      // No sheet above the page leaves this empty, which is how the container route is recognised.
      seen = sheet ? std::optional(sheet->type) : std::nullopt;
      return tk::make<tk::Text>(QStringLiteral("The opened page"));
    });
    auto row = ListItem::open(tk::make<tk::Text>(QStringLiteral("Scripts")), page, c.forceFull);
    // Set after the row is built, to record each result. An empty optional would mean that the
    // page closed without one.
    std::get<_OpenAction>(row->action).onChanged = [&](const std::optional<tk::RouteResult>& r) { results.push_back(r); };
    auto other = tk::make<ListItem>(tk::make<tk::Text>(QStringLiteral("About")));
    // The other row comes first, so the open row is the last of its section and must get the shape
    // for the end position.
    show(tk::make<tk::Align>(tk::Alignment::topLeft(), tavik::generateSection({other, row})), c.width);
    ASSERT_TRUE(tap(QStringLiteral("Scripts")));
    tester.pumpAndSettle();
    ASSERT_TRUE(showsText(QStringLiteral("The opened page"))) << probe.describe();
    // Matches on the base class, so the search does not need to know the concrete container type.
    tk::Element* container = tester.find([](tk::Element& e) { return dynamic_cast<const tavik::_OpenContainerBase*>(&e.widget()); });
    if (c.sheet) {
      EXPECT_EQ(seen, c.sheet);
      EXPECT_FALSE(container);
    } else {
      EXPECT_FALSE(seen);
      ASSERT_TRUE(container);
      // The last row of its group: square above, rounded below.
      const auto& w = static_cast<const tavik::_OpenContainerBase&>(container->widget());
      ASSERT_TRUE(w.closedShape);
      EXPECT_EQ(w.closedShape->borderRadius, tavik::listItemRadiusOf(tavik::ItemPosition::end));
      EXPECT_EQ(w.clipBehavior, tk::Clip::none);
    }
    // The side sheet is left open. The next call to show takes it down, and whatever it reports
    // then goes into its own vector and not into the next case's.
    if (c.sheet == tavik::SheetType::sideSheet) continue;
    // A pushed page or the container: the page's own result, of its own type, reaches the row.
    ASSERT_TRUE(pageContext);
    // Pops through the page's own context, so the navigator that holds the page closes it, whether
    // nested or not.
    tk::Navigator::of(*pageContext).pop(tk::RouteResult(7));
    tester.pumpAndSettle();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0]);
    // The cast to int throws if the result changed its type on the way back to the row.
    EXPECT_EQ(std::any_cast<int>(*results[0]), 7);
  }
}

// An input row hands its keyboard type to the dialog's field; without one the field takes a URL.
TEST_F(RowsTest, AnInputRowsDialogFieldTakesTheRowsKeyboardType) {
  // The second pair holds an empty optional: the row names no keyboard type, and the default is
  // expected.
  for (const auto& [given, expected] : {std::pair{std::optional(tk::TextInputType::number), tk::TextInputType::number},
                                        std::pair{std::optional<tk::TextInputType>(), tk::TextInputType::url}}) {
    _InputAction action;
    action.title = QStringLiteral("Port");
    action.value = QStringLiteral("7890");
    action.keyboardType = given;
    // The row is called "Mixed port" and the dialog "Port", so the tap can only mean the row.
    show(tk::make<tk::Align>(tk::Alignment::topLeft(),
                             ListItem::input(tk::make<tk::Text>(QStringLiteral("Mixed port")), nullptr, action)));
    ASSERT_TRUE(tap(QStringLiteral("Mixed port")));
    tester.pumpAndSettle();
    tk::Element* core = tester.find([](tk::Element& e) { return dynamic_cast<const tk::EditableText*>(&e.widget()); });
    ASSERT_TRUE(core);
    EXPECT_EQ(static_cast<const tk::EditableText&>(core->widget()).keyboardType, expected);
  }
}

TEST_F(RowsTest, CopyableDetailRowsCopyTheirValue) {
  auto copyable = DetailRow::text(QStringLiteral("Host"), QStringLiteral("example.com"), true);
  auto plain = DetailRow::text(QStringLiteral("Rule"), QStringLiteral("MATCH"));
  show(tk::make<tk::Align>(tk::Alignment::topLeft(), tavik::generateSection({copyable, plain})));
  // The plain row is tapped first, while the clipboard is still empty. After the copyable row it
  // could no longer be seen whether this tap had copied anything.
  ASSERT_TRUE(tap(QStringLiteral("Rule"))) << probe.describe();
  EXPECT_EQ(clipboard->text(), QString());
  ASSERT_TRUE(tap(QStringLiteral("Host")));
  EXPECT_EQ(clipboard->text(), QStringLiteral("example.com"));
}

// The label of a plain detail row keeps its room beside a short value.
TEST_F(RowsTest, APlainDetailRowShowsItsLabelWhole) {
  // Finds the text widget by its string and asks its paragraph whether anything was cut off. If
  // there is no paragraph the EXPECT already fails the test, so the false returned then cannot
  // hide the problem.
  const auto labelCut = [&](const QString& label) {
    tk::Element* e = tester.find([&](tk::Element& x) {
      const auto* text = dynamic_cast<const tk::Text*>(&x.widget());
      return text && text->data == label;
    });
    auto* paragraph = e ? dynamic_cast<tk::RenderRichParagraph*>(e->findRenderObject()) : nullptr;
    EXPECT_NE(paragraph, nullptr) << label.toStdString();
    return paragraph && paragraph->didExceedMaxLines();
  };
  show(tk::make<tk::Align>(tk::Alignment::topLeft(), tavik::generateSection({DetailRow::text(QStringLiteral("Host"), QStringLiteral("example.com"))})));
  EXPECT_FALSE(labelCut(QStringLiteral("Host")));
}

TEST_F(RowsTest, SubscriptionInfoDropsTheDateWhenNarrow) {
  const SubscriptionInfo info{.upload = 512, .download = 1024, .total = 1048576, .expire = 1767225600};
  // Taken from the same formatter as the view, so the comparison holds in any time zone.
  const QString date = expireText(info.expire, AppLocalizationsEn());
  // The usage text must show at both widths; when room runs out, the date is what gives way.
  for (const auto& [width, showsDate] : {std::pair{400.0, true}, std::pair{110.0, false}}) {
    show(tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::SizedBox>(width, std::nullopt, tk::make<SubscriptionInfoView>(info))));
    EXPECT_TRUE(showsText(QStringLiteral("1.5KB / 1MB"))) << width;
    EXPECT_EQ(showsText(date), showsDate) << width;
  }
  // With a total of zero the usage stays hidden, even though 5 bytes were uploaded.
  show(tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<SubscriptionInfoView>(SubscriptionInfo{.upload = 5, .download = 0, .total = 0, .expire = 0})));
  EXPECT_FALSE(showsText(QStringLiteral("5B")));
}

TEST_F(RowsTest, PicturesOfEachRowKind) {
  for (const tk::Brightness brightness : {tk::Brightness::light, tk::Brightness::dark}) {
    auto open = ListItem::open(tk::make<tk::Text>(QStringLiteral("Open a page")), tk::SizedBox::shrink());
    auto input = ListItem::input(tk::make<tk::Text>(QStringLiteral("Port")), tk::make<tk::Text>(QStringLiteral("7890")), _InputAction{});
    // The null callbacks here and on the toggle are fine because nothing is tapped: these rows are
    // only drawn.
    auto options = ListItem::options<int>(nullptr, {1, 2}, [](const int& v) { return QString::number(v); },
                                          tk::make<tk::Text>(QStringLiteral("Options")), 1);
    auto toggle = ListItem::toggle(tk::make<tk::Text>(QStringLiteral("Toggle")), true, nullptr);
    auto selectable = tk::make<SelectedDecorationListItem>(true, true, tk::make<tk::Text>(QStringLiteral("Selected")), nullptr, nullptr);
    auto chips = tk::make<ChipTitle>(QStringLiteral("Provider"));
    chips->tag = QStringLiteral("HTTP");
    chips->expire = DateTime::fromMillisecondsSinceEpoch(1767225600000);
    std::vector<WidgetRef> content{
        tavik::generateSection({open, input, options, toggle}),
        tavik::generateSection({selectable, DetailRow::text(QStringLiteral("Host"), QStringLiteral("example.com")),
                                DetailRow::stacked(QStringLiteral("Path"), QStringLiteral("/a/long/path"))}),
        tk::make<tk::Padding>(tk::EdgeInsets::all(16), chips),
        tk::make<tk::Padding>(tk::EdgeInsets::all(16),
                              tk::make<SubscriptionInfoView>(SubscriptionInfo{.upload = 512, .download = 1024, .total = 1048576, .expire = 0})),
        tk::make<tk::Padding>(tk::EdgeInsets::all(16), tk::make<SettingTextCard>(QStringLiteral("Source"), true, nullptr)),
    };
    auto column = tk::make<tk::Column>(std::move(content));
    // Stretch gives the sections the full width of the view instead of the width of their content.
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    // The scroll view lets the column be taller than the 700 pixels of the view without
    // overflowing.
    show(tk::make<tk::SingleChildScrollView>(column), 500, brightness);
    tavik::expectMatchesReference(tester.render(), brightness == tk::Brightness::light ? "rows_light" : "rows_dark");
  }
}

}  // namespace
}  // namespace ov::testing
