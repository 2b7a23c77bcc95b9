#pragma once

// The editor of a file or subscription profile: its name, address, age secret key, automatic
// update and interval, and its file (edited as text or replaced by an uploaded file). And the
// rename dialog of a custom profile.

#include <QByteArray>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include "app/features/profiles/profile_validation.h"
#include "app/models/file_info.h"
#include "app/models/profile.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/text/text_editing.h"
#include "toolkit/widgets/component.h"

namespace ov {

// Asks for a new name (at most 64 characters, not empty) and stores it when it differs.
QCoro::Task<void> renameProfile(Profile profile, bool selectAll = false);

class EditProfileView final : public tk::StatefulWidget {
 public:
  explicit EditProfileView(Profile profile, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), profile(std::move(profile)) {}
  Profile profile;
  // The download after a change of address or key waits this long, so the sheet is gone first.
  static constexpr std::chrono::milliseconds kUpdateDelay{300};
  std::unique_ptr<tk::StateBase> createState() const override;
};

class EditProfileViewState final : public tk::State<EditProfileView> {
 public:
  void initState() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  tk::TextEditingController& label() { return *_label; }
  tk::TextEditingController& url() { return *_url; }
  tk::TextEditingController& ageSecretKey() { return *_ageSecretKey; }
  tk::TextEditingController& interval() { return *_interval; }
  void setAutoUpdate(bool on);
  std::optional<ProfileIssue> issue() const;
  const std::optional<QByteArray>& pendingBytes() const { return _pending; }
  // Takes new content for the profile file (an upload or the text editor's save).
  void setPendingBytes(QByteArray bytes);
  QCoro::Task<void> confirm();

 private:
  ProfileEditInput input() const;
  void close();
  tk::Future<bool> handleBack();
  void editFile(tk::BuildContext& context);
  QCoro::Task<void> uploadFile();
  tk::WidgetRef buildFileRow(tk::BuildContext& context);

  std::unique_ptr<tk::TextEditingController> _label, _url, _ageSecretKey, _interval;
  bool _autoUpdate = false;
  bool _showProblems = false;
  bool _confirming = false;
  std::optional<FileInfo> _fileInfo;
  std::optional<QByteArray> _pending, _lastEdited;
  tavik::ViewGuard _guard{this};
};

}  // namespace ov
