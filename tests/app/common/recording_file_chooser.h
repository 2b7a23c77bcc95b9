#pragma once

// A file chooser that answers each request with the next of `answers` (none left: Cancel) and
// keeps what it was asked, for tests that put it under the program's choosers.

#include "app/common/file_chooser.h"

#include <QList>

namespace ov::testing {

class RecordingChooser final : public FileChooser {
 public:
  QCoro::Task<std::optional<QUrl>> choose(FileChooserRequest request) override {
    asked.append(request);
    std::optional<QUrl> answer = answers.isEmpty() ? std::nullopt : answers.takeFirst();
    co_return answer;
  }
  QList<std::optional<QUrl>> answers;
  QList<FileChooserRequest> asked;
};

}  // namespace ov::testing
