// rodent: the window program.
#include <cstdio>
#include <cstring>

#include "build_info.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("rodent %s\n", RODENT_VERSION);
      return 0;
    }
  }
  return 0;
}
