/*
 * Gives access to one process-wide fragment program loader, falling back to one that reports each
 * load as failed when none is installed.
 */
#include "toolkit/host/fragment_program.h"

namespace tk {

namespace {
FragmentProgramLoader* gLoader = nullptr;
}

FragmentProgramLoader& FragmentProgramLoader::instance() {
  static UnavailableFragmentProgramLoader fallback;
  return gLoader ? *gLoader : fallback;
}

// Keeps only the raw pointer, so the loader must outlive its installation.
void FragmentProgramLoader::setInstance(FragmentProgramLoader* loader) { gLoader = loader; }

void UnavailableFragmentProgramLoader::load(const QString& asset, std::function<void(std::shared_ptr<FragmentProgram>)>,
                                            std::function<void(const QString&)> onError) {
  if (onError) onError(QStringLiteral("fragment programs are unavailable on this renderer: ") + asset);
}

}  // namespace tk
