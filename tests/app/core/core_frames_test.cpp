// Decoding frames: calls and replies, the result model, and the fast path for large replies.

#include <gtest/gtest.h>

#include "app/core/core_frames.h"
#include "app/core/core_rpc_client.h"
#include "fake_core.h"
#include "tests/app/models/test_support.h"

namespace ov {
namespace {

CoreResultModels connectionModel(const char* id = "1") {
  CoreResultModels models;
  models.insert(QString::fromLatin1(id), *CoreRpcClient::coreResultModelOf(CoreMethod::connectionList));
  return models;
}

QString failureOf(std::string_view frame, const CoreResultModels& models = {}) {
  try {
    decodeCoreFrame(frame, models);
  } catch (const CoreFrameError& e) {
    return e.text();
  }
  return u"<decoded>"_qs;
}

TEST(CoreFrameDecoding, LargeRepliesReadTheirResultAsTextAndAgreeWithTheFullReader) {
  const std::string list = testing::fakeConnectionListText(300);
  ASSERT_GE(qsizetype(list.size()), kLargeCoreFrameBytes);
  struct Case {
    std::string frame;
    bool modeled;
  };
  const Case cases[] = {
      {R"({"id":"1","result":)" + list + R"(,"error":null,"file":null})", true},
      {"{ \"result\" : " + list + " , \"id\" : \"1\" }", true},
      {R"({"id":"1","error":null,"result":)" + list + "}", true},
      {R"({"id":"2","result":)" + list + "}", false},                                        // no model for "2"
      {R"({"id":"1","result":)" + list + R"(,"error":{"code":"c","message":"m"}})", false},  // an error wins
      {R"({"id":"1","result":)" + list + R"(,"file":"/x"})", false},                          // a spill wins
  };
  for (const Case& c : cases) {
    const CoreFrame fast = decodeCoreFrame(c.frame, connectionModel());
    ASSERT_FALSE(fast.isCall);
    EXPECT_EQ(fast.modeled.has_value(), c.modeled) << c.frame.substr(0, 40);
    if (!c.modeled) continue;
    const auto records = std::any_cast<QList<TrackerInfo>>(*fast.modeled);
    EXPECT_EQ(records.size(), 300);
    EXPECT_EQ(records, trackerInfosOf(Json::parse(list)));
  }
  // A damaged result fails as the full reader would: cut short, or a scalar followed by a NUL,
  // where the JSON reader would stop reading the result alone but not the whole frame.
  EXPECT_NE(failureOf(R"({"id":"1","result":)" + list.substr(0, list.size() - 1) + "}", connectionModel()),
            u"<decoded>"_qs);
  using namespace std::string_literals;
  const std::string padding(size_t(kLargeCoreFrameBytes), ' ');
  EXPECT_NE(failureOf("{\"id\":\"1\",\"result\":2\0\"file\":\"/x\"}"s + padding, connectionModel()),
            u"<decoded>"_qs);
}

TEST(CoreFrameDecoding, BadFramesFailWithAReason) {
  EXPECT_EQ(failureOf("[1,2]"), u"Core transport data is not an object"_qs);
  EXPECT_TRUE(failureOf("{\"method\": \"core.reboot\"}").contains(u"Unknown Core method"_qs));
  EXPECT_NE(failureOf("{\"id\": \"1\", \"result\": \"\xff\"}"), u"<decoded>"_qs);
  EXPECT_NE(failureOf("{\"id\": \"1\""), u"<decoded>"_qs);
  EXPECT_TRUE(failureOf(R"({"id":"1","result":{"connections":[{"id":1}]}})", connectionModel()).contains(u"connections[0]"_qs));
  // A frame with "method" is a call whatever the method's value's company.
  const CoreFrame call = decodeCoreFrame(R"({"id":"4","method":"message","result":1})");
  EXPECT_TRUE(call.isCall);
  EXPECT_EQ(encodeCoreRequest(u"7"_qs, CoreMethod::proxySelect, Json{{"group-name", "G"}}),
            QByteArray(R"({"id":"7","method":"proxy.select","arguments":{"group-name":"G"}})"));
}

}  // namespace
}  // namespace ov
