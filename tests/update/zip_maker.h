#pragma once
// Builds zip archives for the tests with minizip, entries exactly as given
// (names are stored as written, so hostile names can be made).
#include <minizip/zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace rodent::test {

struct ZipEntry {
  std::string name;
  std::string data;
  unsigned long unix_mode = 0100644;  // stored in the external attributes (S_IFLNK for a link)
};

inline bool MakeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  zipFile z = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!z) return false;
  bool ok = true;
  for (const auto& e : entries) {
    zip_fileinfo info{};
    info.external_fa = e.unix_mode << 16;
    const uLong made_by = (3u << 8) | 20u;  // Unix, zip 2.0
    if (zipOpenNewFileInZip4_64(z, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 0,
                                -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, made_by, 0,
                                1) != ZIP_OK ||
        zipWriteInFileInZip(z, e.data.data(), static_cast<unsigned>(e.data.size())) != ZIP_OK ||
        zipCloseFileInZip(z) != ZIP_OK) {
      ok = false;
      break;
    }
  }
  return zipClose(z, nullptr) == ZIP_OK && ok;
}

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace rodent::test
