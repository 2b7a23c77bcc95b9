/*
 * Builds a read-only YAML editor page for a profile, whose text is produced only when the page
 * opens its document.
 */
#include "app/features/profiles/ui/preview_profile_view.h"

#include "app/common/ui/editor/editor_page.h"
#include "app/common/ui/state_scope.h"
#include "app/providers/actions/preview.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/code_area/code_document.h"
#include "app/common/ui/editor/editor_documents.h"

namespace ov {

tk::WidgetRef previewProfilePage(const Profile& profile) {
  const PreviewProfile preview(profile);
  auto page = tk::make<EditorPage>(preview.title());
  page->readOnly = PreviewProfile::readOnly;
  page->language = Language::yaml;
  // The lambda keeps its own copy of preview, since the local is gone by the time the editor calls
  // it.
  page->open = [preview]() -> QCoro::Task<std::shared_ptr<tavik::CodeDocument>> {
    const QString text = co_await preview.load(StateScope::rootContainer());
    co_return ov::editorDocument(text);
  };
  return page;
}

}  // namespace ov
