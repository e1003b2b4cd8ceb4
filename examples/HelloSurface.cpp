#include <cstdio>

#include "swcore/swcore.h"

int main() {
  std::printf("SWCore %s\n", vantor::swcoreVersion());
  return 0;
}
