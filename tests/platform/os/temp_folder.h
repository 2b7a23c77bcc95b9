#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace ovplat {

// A fresh folder, removed with everything in it.
class TempFolder {
public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ov-os-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

}  // namespace ovplat
