#pragma once

// The theme page's font family section: a card reading "Aa" and the chosen family's name (or
// "Default"), both set in that family, opening the font family page.

#include "toolkit/widgets/component.h"

namespace ov {

class FontFamilyItem final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
