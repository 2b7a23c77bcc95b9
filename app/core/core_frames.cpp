#include "app/core/core_frames.h"

namespace ov {

namespace {

QString failureText(const std::exception& e) {
  if (const auto* read = dynamic_cast<const JsonReadError*>(&e)) return QString::fromUtf8(read->what());
  return QString::fromUtf8(e.what());
}

// The raw text of the top-level "result" value, when the frame is a plain object whose keys
// are simple texts: a scan that skips strings and counts brackets. None when anything looks
// unusual; the caller then parses the whole frame.
std::optional<std::string_view> rawResultText(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  auto skipSpace = [&] {
    while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  };
  auto skipString = [&]() -> bool {  // at the opening quote
    ++i;
    while (i < n) {
      const char c = text[i];
      if (c == '\\') {
        i += 2;
        continue;
      }
      ++i;
      if (c == '"') return true;
    }
    return false;
  };
  auto skipValue = [&]() -> bool {
    if (i >= n) return false;
    char c = text[i];
    if (c == '"') {
      if (!skipString()) return false;
    } else if (c == '{' || c == '[') {
      int depth = 0;
      while (i < n) {
        c = text[i];
        if (c == '"') {
          if (!skipString()) return false;
          continue;
        }
        ++i;
        if (c == '{' || c == '[') {
          ++depth;
        } else if (c == '}' || c == ']') {
          if (--depth == 0) break;
        }
      }
      if (depth != 0) return false;
    } else {
      // A number or a literal. Anything else, a NUL above all (the JSON reader takes it for the
      // end of its input, so the result alone would read where the whole frame does not), goes
      // to the full reader.
      while (i < n && text[i] != ',' && text[i] != '}') {
        const char s = text[i];
        const bool token = (s >= '0' && s <= '9') || (s >= 'a' && s <= 'z') || (s >= 'A' && s <= 'Z') || s == '+' ||
                           s == '-' || s == '.' || s == ' ' || s == '\t' || s == '\n' || s == '\r';
        if (!token) return false;
        ++i;
      }
    }
    skipSpace();
    return i < n && (text[i] == ',' || text[i] == '}');
  };
  skipSpace();
  if (i >= n || text[i] != '{') return std::nullopt;
  ++i;
  std::optional<std::string_view> result;
  for (;;) {
    skipSpace();
    if (i >= n || text[i] != '"') return std::nullopt;
    const size_t keyStart = i + 1;
    if (!skipString()) return std::nullopt;
    const std::string_view key = text.substr(keyStart, i - 1 - keyStart);
    if (key.find('\\') != std::string_view::npos) return std::nullopt;
    skipSpace();
    if (i >= n || text[i] != ':') return std::nullopt;
    ++i;
    skipSpace();
    const size_t valueStart = i;
    if (!skipValue()) return std::nullopt;
    size_t valueEnd = i;
    while (valueEnd > valueStart && (text[valueEnd - 1] == ' ' || text[valueEnd - 1] == '\n' ||
                                     text[valueEnd - 1] == '\r' || text[valueEnd - 1] == '\t'))
      --valueEnd;
    if (key == "result") {
      if (result) return std::nullopt;  // a duplicate key: let the full reader decide
      result = text.substr(valueStart, valueEnd - valueStart);
    }
    if (text[i] == '}') break;
    ++i;
  }
  return result;
}

}  // namespace

CoreFrame applyResultModel(CoreMethodResponse response, const std::optional<CoreResultModel>& model) {
  CoreFrame frame;
  frame.response = std::move(response);
  if (!model || frame.response.error || frame.response.file) return frame;
  try {
    frame.modeled = model->fromJson(frame.response.result);
  } catch (const std::exception& e) {
    throw CoreFrameError(failureText(e));
  }
  return frame;
}

CoreFrame decodeCoreFrame(std::string_view bytes, const CoreResultModels& models) {
  try {
    // A large reply with a text model: parse everything but the result, which the model reads
    // from its text.
    if (!models.isEmpty() && qsizetype(bytes.size()) >= kLargeCoreFrameBytes) {
      if (const auto raw = rawResultText(bytes)) {
        Json head = Json::parse(std::string(bytes.substr(0, size_t(raw->data() - bytes.data()))) + "null" +
                                std::string(bytes.substr(size_t(raw->data() - bytes.data()) + raw->size())));
        if (head.is_object() && !head.contains("method")) {
          CoreMethodResponse response = CoreMethodResponse::fromJson(head);
          const auto model = response.id ? models.constFind(*response.id) : models.cend();
          if (model != models.cend() && model->fromText && !response.error && !response.file) {
            CoreFrame frame;
            frame.response = std::move(response);
            try {
              frame.modeled = model->fromText(*raw);
            } catch (const std::exception& e) {
              throw CoreFrameError(failureText(e));
            }
            return frame;
          }
        }
      }
    }
    const Json json = Json::parse(bytes.begin(), bytes.end());
    if (!json.is_object()) throw CoreFrameError(QStringLiteral("Core transport data is not an object"));
    if (json.contains("method")) {
      CoreFrame frame;
      frame.isCall = true;
      frame.call = CoreMethodCall::fromJson(json);
      return frame;
    }
    CoreMethodResponse response = CoreMethodResponse::fromJson(json);
    std::optional<CoreResultModel> model;
    if (response.id) {
      const auto it = models.constFind(*response.id);
      if (it != models.cend()) model = *it;
    }
    return applyResultModel(std::move(response), model);
  } catch (const CoreFrameError&) {
    throw;
  } catch (const std::exception& e) {
    throw CoreFrameError(failureText(e));
  }
}

QByteArray encodeCoreRequest(const QString& id, CoreMethod method, const Json& arguments) {
  Json frame = Json::object();
  frame["id"] = toUtf8(id);
  frame["method"] = toUtf8(coreMethodWireName(method));
  frame["arguments"] = arguments;
  const std::string text = frame.dump(-1, ' ', false, Json::error_handler_t::replace);
  return QByteArray(text.data(), qsizetype(text.size()));
}

}  // namespace ov
