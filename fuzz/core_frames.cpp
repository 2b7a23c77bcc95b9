// The core's frames as the RPC client reads them: any bytes decode to a call or a reply, or fail
// with CoreFrameError. Reply "1" has the connection-list model, so its fast text path and the
// full reader both run; they must agree. Events inside a "message" call read or fail with
// JsonReadError.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/core/core_frames.h"
#include "app/core/rpc_records.h"
#include "app/models/common/connection_list_reader.h"
#include "app/models/common/tracker_info.h"

namespace {

const ov::CoreResultModels& models() {
  static const ov::CoreResultModels table = [] {
    ov::CoreResultModels t;
    t.insert(QStringLiteral("1"), ov::CoreResultModel{[](const ov::Json& r) -> std::any { return ov::trackerInfosOf(r); },
                                                      [](std::string_view text) -> std::any {
                                                        return ov::trackerInfosOfText(text);
                                                      }});
    return t;
  }();
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Past the large-frame size the fast path runs; repeat short inputs inside padding to reach it.
  std::string padded;
  if (size < size_t(ov::kLargeCoreFrameBytes) && size > 0) {
    padded.assign(bytes);
    padded.append(size_t(ov::kLargeCoreFrameBytes), ' ');
  }
  for (std::string_view input : {bytes, std::string_view(padded)}) {
    if (input.empty()) continue;
    ov::CoreFrame frame;
    try {
      frame = ov::decodeCoreFrame(input, models());
    } catch (const ov::CoreFrameError&) {
      continue;
    }
    if (frame.isCall && frame.call.method == ov::CoreMethod::message) {
      const ov::Json& args = frame.call.arguments;
      for (const ov::Json& item : args.is_array() ? args : ov::Json::array({args})) {
        if (!item.is_object()) continue;
        try {
          (void)ov::CoreEvent::fromJson(item);
        } catch (const ov::JsonReadError&) {
        }
      }
    }
    // The fast path must give what the full reader gives.
    if (!frame.isCall && frame.modeled && input.size() >= size_t(ov::kLargeCoreFrameBytes)) {
      const ov::CoreFrame full = ov::decodeCoreFrame(input.substr(0, input.find_last_not_of(' ') + 1), {});
      const auto list = std::any_cast<QList<ov::TrackerInfo>>(*frame.modeled);
      if (!(list == ov::trackerInfosOf(full.response.result))) {
        std::fprintf(stderr, "the fast reader disagrees with the full reader\n");
        std::abort();
      }
    }
  }
  return 0;
}
