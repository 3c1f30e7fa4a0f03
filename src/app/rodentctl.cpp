// rodentctl: the command-line tool.
#include <cstdio>
#include <cstring>

#include "build_info.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("rodentctl %s\n", RODENT_VERSION);
      return 0;
    }
  }
  std::fprintf(stderr, "rodentctl: usage: rodentctl [--emulate [SCENARIO]] [--trace] list\n");
  return 2;
}
