#pragma once
// A scratch folder for a fuzz target's files, on tmpfs when there is one
// (writes are flushed to disk otherwise), removed when the fuzzer exits.
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace rodent::fuzz {

struct Scratch {
  std::filesystem::path path;
  explicit Scratch(const char* name) {
    std::string tmpl = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    tmpl += std::string("/rodent-fuzz-") + name + "-XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    path = tmpl;
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
};

}  // namespace rodent::fuzz
