/*
 * Drives the icon sets page, its preview and the icon grid through their state objects and checks
 * the outcome in three places: the text on screen, the recorded alerts and the rows in the
 * database. A test usually serves or stores its sets first, opens the page, calls a handler of the
 * page state and then pumps until the result turns up. Handlers start work that finishes later, so
 * a check made straight after one would see the old state. The column calculation is tested on its
 * own, without a page, and the last test compares whole pictures in both brightnesses.
 */
#include "app/features/icon_sets/ui/icon_sets_view.h"

#include <QBuffer>
#include <QImage>

#include "app/common/ui/details/chip_title.h"
#include "app/common/ui/icon_grid.h"
#include "app/features/advanced/ui/advanced_config_view.h"
#include "app/common/ui/form/named_url_form.h"
#include "app/providers/stored_lists.h"
#include "app/tavik_ui/shapes/reference_image.h"
#include "tests/app/features/resources_ui/resource_pages_fixture.h"

namespace ov::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// An inline PNG of one colour: drawn without a download.
QString inlinePng(QColor color) {
  // The image is encoded as PNG into memory and wrapped as a base64 data URL. QImage::save needs a
  // device that is open for writing, so the buffer is opened before it.
  QImage image(24, 24, QImage::Format_ARGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return u"data:image/png;base64,"_s + QString::fromLatin1(bytes.toBase64());
}

// Helpers for reaching the page, the preview and the address form. The three finders search the
// widget tree on each call and give null while the state is not there, so no test keeps a pointer
// across a rebuild.
class IconSetsViewTest : public ResourcePagesTest {
 protected:
  IconSetsViewState* page() { return tester.findState<IconSetsViewState>(); }
  _IconSetPreviewViewState* preview() { return tester.findState<_IconSetPreviewViewState>(); }
  NamedUrlFormState* form() { return tester.findState<NamedUrlFormState>(); }
  void openPage(tk::Brightness brightness = tk::Brightness::light) {
    // Waits for the page state and for the first value of the stored sets, so a handler called
    // afterwards does not run on a list that is still loading.
    open(tk::make<IconSetsView>(), [&] { return page() && container().read(iconSetsProvider).has_value(); }, brightness);
  }
  // Builds a set without storing it. The id also serves as the order, and each icon's name ends
  // its address, so the names in one set should differ.
  IconSet set(qint64 id, const QString& name, const QString& url, const QList<QString>& iconNames) {
    IconSet s;
    s.id = id;
    s.name = name;
    s.url = url;
    for (const QString& n : iconNames) s.icons.append(IconSetIcon{n, u"http://127.0.0.1:9/"_s + n});
    s.lastUpdateTime = DateTime::now();
    s.order = id;
    return s;
  }
  // Builds the JSON by joining strings. An empty name leaves the key out altogether: no name and
  // the addresses a and b give {"icons":[{"url":"a"},{"url":"b"}]}. Nothing is escaped, so the
  // arguments must not hold quotes or backslashes.
  static QByteArray iconDocument(const QByteArray& name, const QList<QByteArray>& urls) {
    QByteArray icons;
    for (const QByteArray& u : urls) icons += (icons.isEmpty() ? "" : ",") + QByteArray(R"({"url":")") + u + "\"}";
    return (name.isEmpty() ? QByteArray("{") : R"({"name":")" + name + "\",") + R"("icons":[)" + icons + "]}";
  }
  // Fills in and submits the address form. It returns once the frames have settled, which says
  // nothing about the download, so callers wait for an alert or a stored row themselves. A failed
  // assertion here leaves only this helper; the test goes on.
  void submitForm(const QString& label, const QString& address) {
    ASSERT_TRUE(pumpUntil([&] { return form() != nullptr; })) << probe.describe();
    form()->labelController().setText(label);
    form()->urlController().setText(address);
    tester.pumpAndSettle();
    form()->handleSubmit();
    tester.pumpAndSettle();
  }
  // Runs settle() before each check, so that pending work gets a turn before the condition reads
  // the database again.
  bool waitStored(const std::function<bool()>& done) {
    return pumpUntil([&] {
      settle();
      return done();
    });
  }
  // Reads the table anew on each call, so the result shows what was written and not what the page
  // holds. It is empty for an unknown id; callers that dereference it rely on the set having been
  // stored earlier.
  std::optional<IconSet> storedSet(qint64 id) {
    for (const IconSet& s : storedSets())
      if (s.id == id) return s;
    return std::nullopt;
  }
  // Gives the icons' full names, such as left_arrow.png, and not the labels drawn on the tiles.
  // The preview must be open.
  QList<QString> visibleNames() {
    QList<QString> out;
    for (const IconSetIcon& icon : preview()->visibleIcons()) out.append(icon.name);
    return out;
  }
  void openPreview(const IconSet& s) {
    page()->handlePreview(s);
    ASSERT_TRUE(pumpUntil([&] { return preview() != nullptr; }));
    settleFrames();
  }
};

// Neither address in the first document can be used: one has the ftp scheme, the other is https
// without a host. The second body is no JSON at all. Both end in the same alert.
TEST_F(IconSetsViewTest, ADocumentWithoutAUsableIconIsRefusedAndNothingIsStored) {
  serve("/ftp.json", iconDocument("ftp only", {"ftp://i.test/a.png", "https:///nohost.png"}));
  serve("/page.html", "<html><body>not json</body></html>");
  openPage();
  EXPECT_TRUE(showsText(u"No Icon sets yet"_s)) << probe.describe();
  for (const QByteArray path : {QByteArray("/ftp.json"), QByteArray("/page.html")}) {
    // Alerts pile up in the recorder. Clearing them lets the wait below end on this round's alert
    // and keeps the comparison to exactly one.
    feedback->alerts.clear();
    page()->handleImportFromUrl();
    submitForm(QString(), url(path));
    ASSERT_TRUE(pumpUntil([&] { return !feedback->alerts.isEmpty(); })) << path.constData();
    EXPECT_EQ(feedback->alerts, QList<QString>{u"Tip: Not a valid icon set"_s}) << path.constData();
  }

  // The same refusal by way of a chosen file. No form appears here, so the handler is the only
  // step.
  picked = PickedFile{u"set.json"_s, QString(), iconDocument("", {"ftp://i.test/a.png"})};
  feedback->alerts.clear();
  page()->handleImportFromFile();
  ASSERT_TRUE(pumpUntil([&] { return !feedback->alerts.isEmpty(); }));
  EXPECT_EQ(feedback->alerts, QList<QString>{u"Tip: Not a valid icon set"_s});
  // Gives a late write the chance to land before the table is found empty.
  settle();
  EXPECT_TRUE(storedSets().isEmpty());
}

TEST_F(IconSetsViewTest, ImportsAreNamedAndListedWithTheirCountOfIcons) {
  serve("/sets/flags.json", iconDocument("", {"https://i.test/hk.png", "https://i.test/jp.png"}));
  openPage();
  page()->handleImportFromUrl();
  submitForm(QString(), url("/sets/flags.json"));
  ASSERT_TRUE(waitStored([&] { return storedSets().size() == 1; }));
  EXPECT_EQ(storedSets()[0].name, u"flags"_s);
  EXPECT_EQ(storedSets()[0].url, url("/sets/flags.json"));

  // A file with broken UTF-8 is still read; its document has no name and the file name no stem.
  picked = PickedFile{u".json"_s, QString(), QByteArray("{\"icons\":[{\"url\":\"https://i.test/a.png\",\"name\":\"caf\xe9.png\"}]}")};
  page()->handleImportFromFile();
  ASSERT_TRUE(waitStored([&] { return storedSets().size() == 2; })) << feedback->alerts.join(u"; "_s).toStdString();
  EXPECT_EQ(storedSets()[1].name, u".json"_s);
  EXPECT_TRUE(storedSets()[1].url.isEmpty());
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"flags"_s) && showsText(u"Remote"_s) && showsText(u"Local"_s); })) << probe.describe();
  QList<QString> chips;
  // Compares exact widget types, which makes the cast below valid. The chips come in the order of
  // the tree, so the expected list also fixes the order of the sets.
  for (tk::Element* e : tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(ChipTitle); })) {
    const auto& title = static_cast<const ChipTitle&>(e->widget());
    chips.append(title.title + u" "_s + title.tag.value_or(QString()));
  }
  EXPECT_EQ(chips, (QList<QString>{u"flags 2"_s, u".json 1"_s})) << "each name with its count of icons";
  // The byte E9 starts a longer UTF-8 sequence, but a dot follows it. It is decoded to one U+FFFD
  // and the rest of the name survives.
  EXPECT_EQ(storedSets()[1].icons[0].name, u"caf\ufffd.png"_s) << "the broken sequence replaced";
}

TEST_F(IconSetsViewTest, ThePreviewSearchesEveryTermOfTheLabelsAndFollowsTheSet) {
  // Names chosen so that one term alone is not enough: "left" is also in leftover, and "arrow" is
  // in both arrows.
  const IconSet s = set(11, u"Arrows"_s, QString(), {u"left_arrow.png"_s, u"right_arrow.png"_s, u"up.png"_s, u"leftover.png"_s});
  storeSet(s);
  openPage();
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"Arrows"_s); })) << probe.describe();
  openPreview(s);
  EXPECT_EQ(visibleNames().size(), 4);
  EXPECT_TRUE(shows(u"left arrow"_s) && shows(u"up"_s)) << "tiles are named by their labels" << probe.describe();

  // The terms may come in any order, but each has to match. Only left_arrow has both: right_arrow
  // lacks "left", leftover lacks "arrow" and up lacks both.
  preview()->handleSearch(u"arrow left"_s);
  settleFrames();
  EXPECT_EQ(visibleNames(), QList<QString>{u"left_arrow.png"_s});
  EXPECT_TRUE(shows(u"left arrow"_s));
  EXPECT_FALSE(shows(u"right arrow"_s)) << probe.describe();

  preview()->handleSearch(u"zebra"_s);
  settleFrames();
  EXPECT_TRUE(showsText(u"No matching results"_s)) << probe.describe();

  // Renamed elsewhere: the title follows; deleted: the empty state under "Icon sets".
  IconSet renamed = s;
  renamed.name = u"Pointers"_s;
  // Changes the set through the provider's copy and not through the preview, so the new title can
  // only come from the preview watching the stored sets.
  container().notifier(iconSetsProvider).copy()->put(renamed);
  // Takes the "zebra" search away again, so what follows is seen without a filter.
  preview()->handleSearch(QString());
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"Pointers"_s); })) << probe.describe();
  container().notifier(iconSetsProvider).copy()->del(s.id);
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"No Icon yet"_s); })) << probe.describe();
  EXPECT_TRUE(showsText(u"Icon sets"_s));
}

// A local set has only a name to edit and gets the input dialog; a set with an address gets the
// form with both fields.
TEST_F(IconSetsViewTest, OptionsRenameALocalSetAndMoveARemoteOneOnlyOnceTheNewAddressDownloads) {
  serve("/flags.json", iconDocument("", {"https://i.test/hk.png"}));
  serve("/broken.json", "nope", 500);
  serve("/other.json", iconDocument("", {"https://i.test/a.png", "https://i.test/b.png"}));
  const IconSet local = set(21, u"Mine"_s, QString(), {u"a.png"_s});
  const IconSet remote = set(22, u"Flags"_s, url("/flags.json"), {u"hk.png"_s});
  storeSet(local);
  storeSet(remote);
  openPage();

  page()->handleEditOptions(local);
  tester.pumpAndSettle();
  // A true result only means that a dialog was there to answer, not that it took the text. That is
  // why the next check looks for the dialog again.
  ASSERT_TRUE(answerInput(u"   "_s));
  EXPECT_TRUE(inputShown()) << "a blank name is refused";
  EXPECT_TRUE(showsText(u"Name cannot be empty"_s)) << probe.describe();
  // The name is stored without the spaces around it.
  ASSERT_TRUE(answerInput(u"  Renamed "_s));
  ASSERT_TRUE(waitStored([&] { return storedSet(21)->name == u"Renamed"_s; }));

  // A failed download of a new address changes neither the name nor the address.
  page()->handleEditOptions(remote);
  submitForm(u"World"_s, url("/broken.json"));
  ASSERT_TRUE(pumpUntil([&] { return !feedback->alerts.isEmpty(); }));
  EXPECT_TRUE(feedback->alerts[0].startsWith(u"World: "_s)) << feedback->alerts[0].toStdString();
  // Lets a write that was wrongly started finish, so the two checks below would catch it.
  settle();
  EXPECT_EQ(storedSet(22)->name, u"Flags"_s);
  EXPECT_EQ(storedSet(22)->url, url("/flags.json"));

  // The same address with an empty name: stored at once, the old name kept.
  page()->handleEditOptions(*storedSet(22));
  submitForm(QString(), url("/flags.json"));
  settle();
  EXPECT_EQ(storedSet(22)->name, u"Flags"_s);

  // Hands over the set as it is stored now, not the object built at the top of the test.
  page()->handleEditOptions(*storedSet(22));
  submitForm(u"Other"_s, url("/other.json"));
  ASSERT_TRUE(waitStored([&] { return storedSet(22)->url == url("/other.json"); }));
  EXPECT_EQ(storedSet(22)->name, u"Other"_s);
  // The two icons of the new document replace the single old one, and the number of sets stays at
  // 2: the set was changed in place and not added again.
  EXPECT_EQ(storedSet(22)->icons.size(), 2);
  EXPECT_EQ(storedSets().size(), 2);
}

TEST_F(IconSetsViewTest, DeletingAsksFirstAndSyncRefreshesTheIcons) {
  serve("/flags.json", iconDocument("", {"https://i.test/a.png", "https://i.test/b.png", "https://i.test/c.png"}));
  const IconSet remote = set(31, u"Flags"_s, url("/flags.json"), {u"hk.png"_s});
  const IconSet local = set(32, u"Mine"_s, QString(), {u"a.png"_s});
  storeSet(remote);
  storeSet(local);
  openPage();

  // The stored set begins with one icon and the served document has three, so a count of 3 shows
  // that the icons were replaced and not added to.
  page()->handleSync(remote);
  ASSERT_TRUE(waitStored([&] { return storedSet(31)->icons.size() == 3; }));

  page()->handleDelete(local);
  tester.pumpAndSettle();
  EXPECT_TRUE(showsText(u"Are you sure you want to delete this Mine?"_s)) << probe.describe();
  ASSERT_TRUE(tap(u"Delete"_s)) << probe.describe();
  ASSERT_TRUE(waitStored([&] { return storedSets().size() == 1; }));
  EXPECT_EQ(storedSets()[0].id, 31);
}

TEST_F(IconSetsViewTest, TheHubOpensThePage) {
  mount(tk::make<AdvancedConfigView>());
  ASSERT_TRUE(tapSettled(u"Icon sets"_s)) << probe.describe();
  ASSERT_TRUE(pumpUntil([&] { return page() != nullptr; })) << probe.describe();
}

// The cases fit a gap of 8 between cells: n columns then cover a width of up to 96n - 8, which is
// 88, 184 and 760 for 1, 2 and 8. One unit more needs another column. A width of 0 still gives one
// column.
TEST(IconGridMetrics, ColumnsAreAsManyAsKeepEachCellAtMost88Wide) {
  const struct {
    double width;
    int columns;
  } cases[] = {{0, 1}, {40, 1}, {88, 1}, {89, 2}, {184, 2}, {185, 3}, {760, 8}, {761, 9}};
  for (const auto& c : cases) {
    const int n = IconGridMetrics::columnsFor(c.width);
    EXPECT_EQ(n, c.columns) << c.width;
    // Checks the resulting cell width from the gaps: 185 in 3 columns leaves (185 - 16) / 3, about
    // 56.3. This is only an upper limit; that no column is wasted follows from the table.
    EXPECT_LE((c.width - (n - 1) * IconGridMetrics::kSpacing) / n, IconGridMetrics::kMaxCellWidth) << c.width;
  }
}

TEST_F(IconSetsViewTest, GridTilesMarkTheSelectedIconSelectOnTapAndDeleteOnlyWhereAsked) {
  const QList<IconSetIcon> icons = {{u"hong_kong.png"_s, inlinePng(Qt::red)}, {u"japan.png"_s, inlinePng(Qt::blue)}};
  QList<QString> selected, deleted;
  // Builds a new grid on each call, with or without callbacks. The callbacks hold the two lists by
  // reference, so the lists have to outlive the mounted grid.
  auto gridOf = [&](bool withActions) {
    auto grid = tk::make<SliverIconGrid>(icons);
    // The selected icon is given by its address, not by its name.
    grid->selected = icons[1].url;
    if (withActions) {
      grid->onSelect = [&](const IconSetIcon& icon) { selected.append(icon.name); };
      grid->onDelete = [&](const IconSetIcon& icon) { deleted.append(icon.name); };
    }
    return tk::make<IconGridScrollView>(std::vector<tk::WidgetRef>{grid});
  };
  mount(gridOf(true));
  const auto japan = probe.named(u"japan"_s);
  ASSERT_TRUE(japan && probe.named(u"hong kong"_s)) << probe.describe();
  EXPECT_TRUE(japan->isSelected);
  EXPECT_FALSE(probe.named(u"hong kong"_s)->isSelected);
  ASSERT_TRUE(tapSettled(u"hong kong"_s));
  EXPECT_EQ(selected, QList<QString>{u"hong_kong.png"_s});
  // Both presses use the place of the tile read before the first tap, so the grid must not have
  // moved since.
  pointer.tap(japan->rect.center() - QPointF(0, 10), tk::kSecondaryButton);
  tester.pumpAndSettle();
  // Holding the button for 800 ms makes this a long press, which ends in onDelete just as the
  // secondary click does.
  pointer.tap(japan->rect.center() - QPointF(0, 10), tk::kPrimaryButton, std::chrono::milliseconds(800));
  settleFrames();
  EXPECT_EQ(deleted, (QList<QString>{u"japan.png"_s, u"japan.png"_s})) << "a secondary click and a long press";

  // Without actions a tile takes no tap.
  mount(gridOf(false));
  EXPECT_FALSE(probe.named(u"japan"_s)->hasTap());
}

TEST_F(IconSetsViewTest, PicturesOfTheListAndThePreview) {
  IconSet flags = set(41, u"Flags"_s, u"https://sets.test/flags.json"_s, {});
  const QString names[] = {u"hong_kong.png"_s, u"japan.png"_s, u"a_very_long_country_name.png"_s, u"us.png"_s};
  // Twelve icons with hues 30 degrees apart, from 0 to 330, so each has its own colour while the
  // four names repeat. Inline images keep the pictures independent of the network.
  for (int i = 0; i < 12; ++i) flags.icons.append(IconSetIcon{names[i % 4], inlinePng(QColor::fromHsv(i * 30, 160, 210))});
  IconSet mine = set(42, u"Mine"_s, QString(), {});
  mine.icons.append(IconSetIcon{u"one.png"_s, inlinePng(QColor(120, 80, 200))});
  storeSet(flags);
  storeSet(mine);
  // Each round opens the page anew, because the round before ends with the preview on top. The
  // list is compared first, then the preview opened from it.
  for (tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    open(tk::make<IconSetsView>(), [&] { return page() && showsText(u"Mine"_s); }, b);
    tavik::expectMatchesReference(tester.render(), b == tk::Brightness::dark ? "icon_sets_dark" : "icon_sets_light");
    openPreview(flags);
    tavik::expectMatchesReference(tester.render(), b == tk::Brightness::dark ? "icon_set_preview_dark" : "icon_set_preview_light");
  }
}

}  // namespace
}  // namespace ov::test
