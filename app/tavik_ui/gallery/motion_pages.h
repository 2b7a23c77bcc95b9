#ifndef TAVIK_GALLERY_PAGES_H
#define TAVIK_GALLERY_PAGES_H
#include "toolkit/widgets/framework.h"

#include <QString>
#include <functional>
#include <vector>

struct KitGalleryPage { QString title; std::function<tk::WidgetRef()> build; };

#endif  // TAVIK_GALLERY_PAGES_H

#ifndef TAVIK_GALLERY_MOTION_PAGES_H
#define TAVIK_GALLERY_MOTION_PAGES_H
// The gallery's pages of transitions, loading feedback, small charts and the dragged copy.
std::vector<KitGalleryPage> motionPages();
#endif  // TAVIK_GALLERY_MOTION_PAGES_H
