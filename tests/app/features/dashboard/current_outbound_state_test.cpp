// The current outbound card's decisions: what the address line, the chips, the organization cell
// and the badge show for each state of the probe and the quality lookup.
#include "app/features/dashboard/current_outbound_state.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ov {
namespace {

using Entry = ProbeEntry<IpInfo>;
using Lookup = AsyncValue<IpQuality>;

// Phase and value are set independently because an entry can hold an address from an earlier probe
// while a new one runs or has failed.
Entry outboundEntry(ProbePhase phase, std::optional<IpInfo> value = std::nullopt) {
  Entry e;
  e.phase = phase;
  e.value = std::move(value);
  return e;
}

// Organization and ASN may each be absent. An absent organization and an empty one are different
// inputs, and the organization cell is tested with both.
IpQuality outboundQuality(std::optional<QString> organization, std::optional<qint64> asn) {
  IpQuality q;
  q.ip = QStringLiteral("198.51.100.4");
  q.organization = std::move(organization);
  q.asn = asn;
  return q;
}

TEST(CurrentOutboundState, StatusChipAndToggleTexts) {
  const AppLocalizations en = AppLocalizationsEn();
  struct Case {
    bool running, suspended;
    const char* chip;
    const char* toggle;
  } cases[] = {
      {false, false, "Not running", "Start"},
      {false, true, "Not running", "Start"},  // suspension counts only while running
      {true, false, "Running", "Stop"},
      {true, true, "Suspended…", "Suspended…"},
  };
  // All four combinations of the two flags are covered. Suspended without running gives the same
  // texts as stopped.
  for (const Case& c : cases) {
    const OutboundRunStatus s = outboundRunStatusOf(c.running, c.suspended);
    EXPECT_EQ(outboundRunStatusLabel(en, s), QString::fromUtf8(c.chip));
    EXPECT_EQ(startToggleLabel(en, s), QString::fromUtf8(c.toggle));
    // The view is a default one with just its status set, so the run time must depend on the
    // status alone: it shows while running and not suspended.
    OutboundView view;
    view.status = s;
    EXPECT_EQ(view.showsRunTime(), c.running && !c.suspended);
  }
}

TEST(CurrentOutboundState, AddressChipsAndBadgeFollowTheProbeAndTheLookup) {
  const IpInfo info{QStringLiteral("198.51.100.4"), QStringLiteral("DE")};
  const IpQuality quality = outboundQuality(QStringLiteral("Carrier"), 64500);
  const auto failure = std::make_exception_ptr(std::runtime_error("lookup"));
  // No lookup at all differs from one that is loading, and Lookup::loading(quality) is a reload
  // that still holds its earlier result. In this table loading is true where a skeleton is shown.
  // Spinning is true during a probe or a first lookup: a retry that keeps address and quality
  // spins without loading, while a reload of a known quality does neither.
  struct Case {
    const char* name;
    Entry entry;
    std::optional<Lookup> lookup;
    OutboundAddressLine line;
    OutboundChips chips;
    bool loading, spinning;
  } cases[] = {
      {"never probed", outboundEntry(ProbePhase::empty), std::nullopt, OutboundAddressLine::skeleton, OutboundChips::skeletons, true, false},
      {"first probe", outboundEntry(ProbePhase::probing), std::nullopt, OutboundAddressLine::skeleton, OutboundChips::skeletons, true, true},
      {"probe failed", outboundEntry(ProbePhase::failed), std::nullopt, OutboundAddressLine::failed, OutboundChips::retryHint, false, false},
      {"address, lookup running", outboundEntry(ProbePhase::fresh, info), Lookup::loading(), OutboundAddressLine::address,
       OutboundChips::skeletons, true, true},
      {"address and quality", outboundEntry(ProbePhase::fresh, info), Lookup::data(quality), OutboundAddressLine::address,
       OutboundChips::known, false, false},
      {"a retry keeps both", outboundEntry(ProbePhase::probing, info), Lookup::loading(quality), OutboundAddressLine::address,
       OutboundChips::known, false, true},
      {"a reload keeps the quality", outboundEntry(ProbePhase::fresh, info), Lookup::loading(quality), OutboundAddressLine::address,
       OutboundChips::known, false, false},
      {"lookup failed", outboundEntry(ProbePhase::fresh, info), Lookup::error(failure), OutboundAddressLine::address,
       OutboundChips::unknownType, false, false},
      {"failed again, address kept", outboundEntry(ProbePhase::failed, info), Lookup::data(quality), OutboundAddressLine::address,
       OutboundChips::known, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The three flags stay fixed, so differences between the cases come from the probe entry and
    // the lookup alone.
    const OutboundView v = outboundViewOf(true, false, true, c.entry, c.lookup);
    EXPECT_EQ(v.addressLine(), c.line);
    EXPECT_EQ(v.chips(), c.chips);
    EXPECT_EQ(v.loading, c.loading);
    EXPECT_EQ(v.spinning, c.spinning);
  }
  EXPECT_FALSE(outboundViewOf(false, false, false, {}, std::nullopt).enabled) << "no profile: the toggle cannot start";
  // A retry repeats the quality lookup when that lookup failed. With a result at hand, or with no
  // lookup started, there is nothing to repeat.
  EXPECT_TRUE(retryReloadsQuality(Lookup::error(failure)));
  EXPECT_FALSE(retryReloadsQuality(Lookup::data(quality)));
  EXPECT_FALSE(retryReloadsQuality(std::nullopt));
}

TEST(CurrentOutboundState, OrganizationCell) {
  // The organization wins over the ASN, and an empty string counts as no organization: with ASN
  // 64500 the cell reads AS64500. The last two cases have no text either way and differ in the
  // loading flag, which separates waiting from failure.
  struct Case {
    const char* name;
    std::optional<IpQuality> quality;
    bool loading;
    OrganizationCell cell;
  } cases[] = {
      {"organization", outboundQuality(QStringLiteral("Carrier"), 1), false, {QStringLiteral("Carrier"), false}},
      {"empty organization, ASN", outboundQuality(QString(), 64500), false, {QStringLiteral("AS64500"), false}},
      {"neither", outboundQuality(std::nullopt, std::nullopt), false, {std::nullopt, false}},
      {"loading", std::nullopt, true, {std::nullopt, true}},
      {"failed", std::nullopt, false, {std::nullopt, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(organizationCellOf(c.quality, c.loading), c.cell) << c.name;
}

TEST(CurrentOutboundState, TheBadgeComesToRestOnAQuarterTurn) {
  // The target is the next quarter turn at or after the current position, so the badge never turns
  // back, and on a quarter it stops at once. The times follow from 1500 ms per turn: from 0.26 to
  // 0.5 is 0.24 turns, or 360 ms, and from 0.9 to 1 is 150 ms.
  struct Case {
    double turns, target;
    qint64 ms;
  } cases[] = {{0, 0, 0}, {0.1, 0.25, 225}, {0.25, 0.25, 0}, {0.26, 0.5, 360}, {0.9, 1, 150}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(badgeRestTarget(c.turns), c.target) << c.turns;
    EXPECT_EQ(badgeRestDuration(c.turns).count(), c.ms) << c.turns;
  }
}

}  // namespace
}  // namespace ov
