// The core's outbox behind a reader that fell behind: replies all wait their turn, stream events
// are merged or left out with a count, and what goes out still reads as the program expects.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/lib/control/outbox.h"

namespace ovcoretest {
namespace outbox_cases {
namespace {

using ovplat::core::Json;
using ovplat::core::Outbox;

// Every frame waiting, as the reader gets them.
std::vector<Json> drain(Outbox& box) {
  std::vector<Json> out;
  // front() points at the frame the box still holds, or is null once nothing waits, so each frame
  // is read before popFront() gives it up.
  while (const std::string* frame = box.front()) {
    // The first three bytes hold the length of the JSON behind the four-byte head, lowest byte
    // first: a body of 300 bytes starts with 44 and 1, as 44 + 1 * 256 = 300.
    EXPECT_EQ(uint32_t(uint8_t((*frame)[0]) | uint8_t((*frame)[1]) << 8 | uint8_t((*frame)[2]) << 16), frame->size() - 4);
    out.push_back(Json::parse(frame->substr(4)));
    box.popFront();
  }
  EXPECT_EQ(box.bytes(), 0u);
  return out;
}

std::string reply(int id) { return ovplat::core::framed(Json{{"id", std::to_string(id)}, {"result", nullptr}}.dump()); }
Json event(const std::string& type, Json data) { return {{"type", type}, {"data", std::move(data)}}; }
// The 200-byte host gives the frame its weight: 30 such requests already exceed a bound of 6000
// bytes.
Json request(const std::string& id) { return event("request", {{"id", id}, {"host", std::string(200, 'h')}}); }
Json traffic(Json items) { return event("requestTraffic", std::move(items)); }
Json item(const std::string& id, int down, bool closed = false) {
  return {{"id", id}, {"upload", 1}, {"download", down}, {"closed", closed}};
}

// "r:<id>" for a reply, else the event's type with what tells it apart.
std::string shown(const Json& frame) {
  // Only a reply has an "id" at the top level; an event frame carries its type and data under
  // "arguments".
  if (frame.contains("id")) return "r:" + frame["id"].get<std::string>();
  const Json& e = frame["arguments"];
  const std::string type = e["type"];
  if (type == "request") return "request " + e["data"]["id"].get<std::string>();
  if (type == "requestTraffic") {
    std::string text = "traffic";
    for (const Json& i : e["data"])
      text += " " + i["id"].get<std::string>() + "=" + std::to_string(i["download"].get<int>()) + (i["closed"] == true ? "x" : "");
    return text;
  }
  // dump() also prints a null value, where reading it as an int would throw.
  if (type == "delay") return "delay " + e["data"]["name"].get<std::string>() + "=" + e["data"]["value"].dump();
  if (type == "routeChanged") return "routes " + e["data"]["version"].dump();
  return type;
}

std::vector<std::string> shownAll(Outbox& box) {
  std::vector<std::string> out;
  for (const Json& frame : drain(box)) out.push_back(shown(frame));
  return out;
}

TEST(Outbox, StateEventsWaitingAreMergedAndComeAfterWhatWasQueuedMeanwhile) {
  Outbox box;
  box.event(request("a"));
  box.event(traffic({item("a", 1)}));
  box.reply(reply(1));
  box.event(request("b"));
  box.event(traffic({item("a", 5), item("b", 2)}));
  box.event(traffic({item("b", 3, true)}));
  box.event(event("routeChanged", {{"version", 1}}));
  box.event(event("delay", {{"name", "p"}, {"url", "u"}, {"value", 10}}));
  box.event(event("delay", {{"name", "q"}, {"url", "u"}, {"value", 20}}));
  box.event(event("routeChanged", {{"version", 2}}));
  box.event(event("delay", {{"name", "p"}, {"url", "u"}, {"value", nullptr}}));
  // A closed connection is never counted again.
  box.event(traffic({item("b", 9)}));
  // A merged event stands where its latest part was queued, so "routes 2" follows "delay q"
  // although version 1 came before it. Delays merge by name: "p" moves behind "q" with its null.
  // The last traffic event changes no number, since "b" was closed at 3, yet the traffic frame
  // ends up last.
  EXPECT_EQ(shownAll(box), (std::vector<std::string>{"request a", "r:1", "request b", "delay q=20", "routes 2",
                                                     "delay p=null", "traffic a=5 b=3x"}));
}

TEST(Outbox, AFrameBeingWrittenIsNeverChanged) {
  Outbox box;
  box.event(traffic({item("a", 1)}));
  box.event(event("routeChanged", {{"version", 1}}));
  // Asking for front() is what pins the traffic frame: the next traffic event must open a second
  // frame instead of merging into it. The first "routeChanged" is still behind it and unpinned, so
  // version 2 replaces it.
  const std::string* writing = box.front();
  const std::string before = *writing;
  box.event(traffic({item("a", 2)}));
  box.event(event("routeChanged", {{"version", 2}}));
  EXPECT_EQ(*box.front(), before);
  EXPECT_EQ(shownAll(box), (std::vector<std::string>{"traffic a=1", "traffic a=2", "routes 2"}));
}

TEST(Outbox, PastItsBoundsStreamEventsAreLeftOutAndCountedButRepliesAllWait) {
  Outbox box(2000, 6000);
  for (int i = 0; i < 100; ++i) {
    // Each payload alone is 100 bytes, so fewer than 20 of these events fit into 2000 bytes and
    // more than 80 of the 100 must be left out.
    box.event(event(i % 2 ? "log" : "dns", {{"Payload", std::string(100, 'x')}}));
    box.reply(reply(i));
  }
  for (int i = 0; i < 100; ++i) box.event(request("c" + std::to_string(i)));
  const size_t bounded = box.bytes();
  // The counts of a connection left out go with it; a told one's are kept.
  box.event(traffic({item("c0", 4), item("c99", 4, true), item("c98", 4)}));
  box.event(traffic({item("c98", 5, true)}));
  for (int i = 0; i < 100; ++i) box.reply(reply(100 + i));

  const Outbox::Dropped dropped = box.takeDropped();
  EXPECT_GT(dropped.log + dropped.dns, 80u);
  EXPECT_GT(dropped.other, 50u);
  // A reply frame here is under 40 bytes, so 100 * 40 covers the hundred queued so far, and 400
  // leaves slack for one more event.
  EXPECT_LT(bounded, 6000u + 100 * 40 + 400) << "the events past 6000 bytes and the replies";
  std::vector<std::string> replies, others;
  size_t logs = 0;
  for (const std::string& s : shownAll(box)) {
    if (s.starts_with("r:")) replies.push_back(s);
    else if (s == "log" || s == "dns") ++logs;
    else others.push_back(s);
  }
  ASSERT_EQ(replies.size(), 200u);
  // The ids run on from the first hundred replies to the second, so this also proves that replies
  // keep their order.
  for (int i = 0; i < 200; ++i) EXPECT_EQ(replies[size_t(i)], "r:" + std::to_string(i));
  EXPECT_EQ(logs + dropped.log + dropped.dns, 100u);
  // If 75 requests were left out, dropped.other is 77 with the closes of c99 and c98, so 100 - 75
  // = 25 requests were told. With the one traffic frame, 26 entries remain in others.
  const size_t told = 100 - (dropped.other - 2);  // the two closes of untold connections counted too
  ASSERT_EQ(others.size(), told + 1);
  EXPECT_EQ(others.front(), "request c0");
  EXPECT_EQ(others.back(), "traffic c0=4");
  EXPECT_EQ(box.takeDropped(), Outbox::Dropped{}) << "counted once";
}

}  // namespace
}  // namespace outbox_cases
}  // namespace ovcoretest
