#pragma once

// Reading and writing the frames of the core's control protocol: one UTF-8 JSON object per
// frame. Pure functions on plain data, safe in a background worker; Qt Core and JSON only.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <any>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "app/core/core_method.h"

namespace ov {

// Frames at least this long (50 KiB) are decoded off the UI loop.
inline constexpr qsizetype kLargeCoreFrameBytes = 51200;

// Turns a reply's raw "result" into what the caller wants. Runs where the frame is decoded,
// possibly a background worker, so it must be a plain function of its input. `fromText`, when
// set, reads the result from its JSON text instead (a faster reader for large answers); it must
// give what `fromJson` gives for the parsed text.
struct CoreResultModel {
  std::function<std::any(const Json& result)> fromJson;
  std::function<std::any(std::string_view resultText)> fromText;
};
using CoreResultModels = QHash<QString, CoreResultModel>;  // by call id

// A frame that cannot be read: not UTF-8 JSON, not an object, a call naming no method, a
// reply of the wrong shape, or a model that failed on its result.
class CoreFrameError : public CoreTextError {
 public:
  using CoreTextError::CoreTextError;
};

// One decoded frame: a call of the core (it has the key "method") or a reply.
struct CoreFrame {
  bool isCall = false;
  CoreMethodCall call;
  CoreMethodResponse response;
  // The model's value for a reply without "error" and "file" whose call has a model.
  std::optional<std::any> modeled;
};

// Throws CoreFrameError. `models` are looked up by the reply's "id".
CoreFrame decodeCoreFrame(std::string_view bytes, const CoreResultModels& models = {});

// The reply with the model applied when it has neither "error" nor "file" (withResultModel).
CoreFrame applyResultModel(CoreMethodResponse response, const std::optional<CoreResultModel>& model);

// {"id", "method", "arguments"} as UTF-8 JSON.
QByteArray encodeCoreRequest(const QString& id, CoreMethod method, const Json& arguments);

}  // namespace ov
