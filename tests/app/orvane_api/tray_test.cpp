// The tray codec's numbering, signatures and wire form, and the tray facade's skipping,
// queue and signal handling against the fake library.

#include "bridge_fixture.h"

#include "app/orvane_api/orvane_lib.h"
#include "app/orvane_api/tray/tray.h"

#include <gtest/gtest.h>

#include <vector>

namespace ov {
namespace {

using testing::FakeLibrary;
using testing::run;

const QString kIcon = QStringLiteral("assets/images/tray/linux/status_1.svg");

// The icon, its size and the title stay fixed, so two specs from here differ only in menu and
// placement, and their signatures only for those reasons.
TraySpec spec(QList<TrayMenuItem> menu, TrayIconPlacement position = TrayIconPlacement::leading) {
    return TraySpec{TrayIcon{kIcon, false, 16, position}, QStringLiteral("Ostrel Veltra"), std::move(menu)};
}

TEST(TrayCodecTest, Signatures) {
    // Signatures are compared as exact text, so field order and spacing count. Each menu item is
    // written as id, kind, label, shortcut or null, enabled, checked and a list that is empty in
    // these cases. The `Quit` item shows two normalisations at once: its empty shortcut becomes
    // null and its disabled state is written as true.
    struct Case {
        const char* name;
        TraySpec spec;
        QString signature;
    } cases[] = {
        {"action and separator",
         spec({TrayMenuAction{"Show", std::nullopt, true, {}}, TrayMenuSeparator{}}),
         R"(["assets/images/tray/linux/status_1.svg",false,16,"leading","Ostrel Veltra",)"
         R"([[1024,"action","Show",null,true,false,[]],[1025,"separator","",null,true,false,[]]]])"},
        {"checkbox with a shortcut, an empty shortcut sent absent, disabled sent enabled",
         spec({TrayMenuCheckbox{"Tun", true, "Ctrl+T", true, {}}, TrayMenuAction{"Quit", QString(), false, {}}},
              TrayIconPlacement::trailing),
         R"(["assets/images/tray/linux/status_1.svg",false,16,"trailing","Ostrel Veltra",)"
         R"([[1024,"checkbox","Tun","Ctrl+T",true,true,[]],[1025,"action","Quit",null,true,false,[]]]])"},
        {"empty menu", spec({}), R"(["assets/images/tray/linux/status_1.svg",false,16,"leading","Ostrel Veltra",[]])"},
    };
    for (const auto& c : cases) EXPECT_EQ(TrayCodec::encode(c.spec).signature, c.signature) << c.name;
}

TEST(TrayCodecTest, NumbersEveryItemAndKeepsCallbacksOutOfTheSignature) {
    int taps = 0;
    const auto a = TrayCodec::encode(spec({TrayMenuSeparator{}, TrayMenuAction{"Show", "", true, [&] { ++taps; }}}));
    const auto b = TrayCodec::encode(spec({TrayMenuSeparator{}, TrayMenuAction{"Show", "", true, [] {}}}));
    // The callbacks differ but the signatures match, which is what lets the facade skip sending a
    // menu whose only change is its handlers.
    EXPECT_EQ(a.signature, b.signature);
    ASSERT_EQ(a.items.size(), 2);
    // Numbering starts at 1024 and a separator uses up a number, so the action after it is 1025.
    EXPECT_EQ(a.items[0].id, 1024u);
    EXPECT_EQ(a.items[1].id, 1025u);
    EXPECT_EQ(a.items[1].shortcut, std::nullopt);
    ASSERT_TRUE(a.callbacks.contains(1025));
    // std::get throws if the stored item is of another kind, so this also checks that the callback
    // is kept with its action.
    std::get<TrayMenuAction>(a.callbacks.value(1025)).onTap();
    EXPECT_EQ(taps, 1);
}

TEST(TrayCodecTest, WireFormOfAnItem) {
    // The separator reads as id 0x0401 with its low byte first, kind 2, a label of length 0, no
    // shortcut, enabled, unchecked and a list count of 0: 19 bytes. In the checkbox row the
    // shortcut has a presence byte 01 ahead of its length and `K`.
    struct Case {
        TrayItem item;
        QByteArray hex;
    } cases[] = {
        {TrayItem{1025, TrayItemKind::separator, {}, std::nullopt, true, false, {}}, "01040000020000000000000000010000000000"},
        {TrayItem{1024, TrayItemKind::checkbox, "A", "K", true, true, {}}, "0004000001000000010000004101010000004b010100000000"},
    };
    for (const auto& c : cases) {
        // A fresh writer for each case, since bytes() returns everything written so far.
        WireWriter w(HeapAllocator::shared());
        c.item.encode(w);
        EXPECT_EQ(w.bytes().toHex(), c.hex);
    }
}

class TrayFacadeTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake.syncReply = [this](const FakeLibrary::Call& c) {
            // A non-empty `refusal` makes showing the tray fail. It is read at each call, so a
            // test can switch the refusal on and off between two shows.
            if (c.operation == ORVANE_OP_SHOW_TRAY && !refusal.isEmpty()) {
                // Status 1 is an error reply; the text follows with its length in bytes, taken
                // after the conversion to UTF-8.
                QByteArray reply(1, '\x01');
                const quint32 n = quint32(refusal.toUtf8().size());
                reply.append(reinterpret_cast<const char*>(&n), 4).append(refusal.toUtf8());
                return reply;
            }
            // Opening the menu is answered with a boolean, so its reply has a value byte, here
            // true, after the success byte.
            return c.operation == ORVANE_OP_OPEN_TRAY_MENU ? QByteArray("\0\1", 2) : QByteArray(1, '\0');
        };
        run(lib.initWith([this] { return fake.binding(); }));
    }
    int callsTo(int32_t op) {
        int n = 0;
        for (const auto& c : fake.calls) n += c.operation == op;
        return n;
    }
    FakeLibrary fake;
    OrvaneLib lib;
    QString refusal;
    // Last in the fixture and so destroyed first, while the `lib` its environment reaches through
    // `this` still exists.
    Tray tray{Tray::Environment{[this] { return lib.apiShared(); }, "/opt/ov/OstrelVeltra.exe", "ui_assets"}};
};

TEST_F(TrayFacadeTest, UnchangedTraysAreSentOnceAndAfterHideAgain) {
    int first = 0, second = 0;
    run(tray.show(spec({TrayMenuAction{"Show", std::nullopt, true, [&] { ++first; }}})));
    // Same label and layout, so the signature matches and nothing is sent, yet the new callbacks
    // must replace the old ones.
    run(tray.show(spec({TrayMenuAction{"Show", std::nullopt, true, [&] { ++second; }}})));
    EXPECT_EQ(callsTo(ORVANE_OP_SHOW_TRAY), 1);
    EXPECT_EQ(callsTo(ORVANE_OP_TRAY_SIGNALS), 1);
    tray.onSignal({TraySignalKind::itemSelected, 1024});
    EXPECT_EQ(first, 0);  // the second show's callbacks took over
    EXPECT_EQ(second, 1);
    run(tray.hide());
    EXPECT_FALSE(tray.isShown());
    EXPECT_EQ(callsTo(ORVANE_OP_HIDE_TRAY), 1);
    // Hiding forgets what was sent. This spec has the signature of the first two, and without that
    // reset the tray would stay hidden.
    run(tray.show(spec({TrayMenuAction{"Show", std::nullopt, true, {}}})));
    EXPECT_EQ(callsTo(ORVANE_OP_SHOW_TRAY), 2);
    EXPECT_EQ(callsTo(ORVANE_OP_TRAY_SIGNALS), 1);  // subscribed once for the process
}

TEST_F(TrayFacadeTest, ARefusalRaisesTrayExceptionAndTheSameSpecIsSentAgain) {
    // An accepted show comes first, so the later refusal meets a tray that is already visible.
    run(tray.show(spec({})));
    refusal = QStringLiteral("no tray host");
    const TraySpec changed = spec({TrayMenuSeparator{}});
    try {
        run(tray.show(changed));
        ADD_FAILURE() << "show succeeded";
    } catch (const TrayException& e) {
        EXPECT_EQ(e.toString(), QStringLiteral("TrayException: no tray host"));
    }
    EXPECT_TRUE(tray.isShown());  // with the old content
    refusal.clear();
    // Three calls in total: the first show, the refused one and this one. Comparing with the first
    // signature alone would have skipped the last, although the facade can no longer be sure what
    // the library holds.
    run(tray.show(spec({})));  // the signature was forgotten: sent again though unchanged
    EXPECT_EQ(callsTo(ORVANE_OP_SHOW_TRAY), 3);
}

TEST_F(TrayFacadeTest, TheContentNamesTheExecutableAndTheIconBelowData) {
    run(tray.show(spec({}, TrayIconPlacement::trailing)));
    // Holds the bytes for as long as the reader below works on them; the reader is given only a
    // pointer and a size.
    QByteArray request;
    for (const auto& c : fake.calls)
        if (c.operation == ORVANE_OP_SHOW_TRAY) request = c.request;
    WireReader r(reinterpret_cast<const uint8_t*>(request.constData()), request.size());
    // The name is taken from the executable's path without its folder and `.exe`.
    EXPECT_EQ(r.readText(), QStringLiteral("OstrelVeltra"));
    // Built from the executable's folder `/opt/ov`, then `data`, the assets folder from the
    // environment and the icon path of the spec.
    EXPECT_EQ(r.readText(), QStringLiteral("/opt/ov/data/ui_assets/") + kIcon);
    EXPECT_EQ(r.readCount(), 0);      // no encoded images
    EXPECT_FALSE(r.readBool());       // flag
    EXPECT_EQ(r.readU32(), 16u);      // size
    EXPECT_EQ(r.readU32(), 1u);       // trailing
    EXPECT_EQ(r.readText(), QStringLiteral("Ostrel Veltra"));
    EXPECT_EQ(r.readText(), QString());  // tooltip
}

TEST_F(TrayFacadeTest, SignalsBecomeEventsAndCallbacks) {
    int changed = 0;
    // The separator takes 1024, so `Tun` is 1025 and `Quiet`, which has no callback, is 1026.
    run(tray.show(spec({TrayMenuSeparator{}, TrayMenuCheckbox{"Tun", false, std::nullopt, true, [&] { ++changed; }},
                        TrayMenuCheckbox{"Quiet", false, std::nullopt, true, {}}})));
    // std::vector: comparing two empty QLists passes a null pointer to memcmp.
    std::vector<TrayEvent> events;
    int second = -1;
    tray.listen([&](TrayEvent e) {
        events.push_back(e);
        // A listener added during a dispatch hears only later events.
        if (second < 0) second = tray.listen([&](TrayEvent e2) { events.push_back(e2); });
    });
    // The order of the rows matters. The first event registers the second listener and is heard
    // once; from the second row on, each event appears twice. Ids of a separator or of no item
    // produce nothing.
    const struct {
        TraySignal signal;
        std::vector<TrayEvent> events;
    } cases[] = {
        {{TraySignalKind::iconActivated, 0}, {TrayEvent::iconActivated}},
        {{TraySignalKind::menuRequested, 0}, {TrayEvent::menuRequested, TrayEvent::menuRequested}},
        {{TraySignalKind::itemSelected, 1024}, {}},  // a separator
        {{TraySignalKind::itemSelected, 4096}, {}},  // unknown
        {{TraySignalKind::itemSelected, 1025}, {TrayEvent::menuItemSelected, TrayEvent::menuItemSelected}},
        {{TraySignalKind::itemSelected, 1026}, {TrayEvent::menuItemSelected, TrayEvent::menuItemSelected}},
    };
    for (const auto& c : cases) {
        events.clear();
        tray.onSignal(c.signal);
        EXPECT_EQ(events, c.events) << int(c.signal.kind) << " " << c.signal.itemId;
    }
    // Only the row for 1025 runs a callback. Item 1026 has none, and its events are still
    // delivered.
    EXPECT_EQ(changed, 1);
}

TEST_F(TrayFacadeTest, OpenMenuOnlyWhileShown) {
    // With no tray shown the request ends normally and does not reach the library.
    run(tray.openMenu());
    EXPECT_EQ(callsTo(ORVANE_OP_OPEN_TRAY_MENU), 0);
    run(tray.show(spec({})));
    run(tray.openMenu());
    EXPECT_EQ(callsTo(ORVANE_OP_OPEN_TRAY_MENU), 1);
}

TEST_F(TrayFacadeTest, AFailedOperationDoesNotStopTheQueue) {
    refusal = QStringLiteral("refused");
    // Both tasks are created before either is waited for, so the hide is queued behind a show that
    // is going to fail.
    auto failing = tray.show(spec({}));
    auto next = tray.hide();
    // The refusal belongs to the show's own caller; the hide after it must finish without seeing
    // that exception.
    EXPECT_THROW(run(std::move(failing)), TrayException);
    run(std::move(next));
    EXPECT_FALSE(tray.isShown());
}

}  // namespace
}  // namespace ov
