/*
 * Asks the CPU once, on the first call, and answers later calls from the stored result.
 */
#include "loop/cpu_features.h"

namespace brismolt {

bool cpu_has_avx2() {
#ifdef BRISMOLT_BUILDS_AVX2_LOOP
  static const bool has_avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has_avx2;
#else
  return false;
#endif
}

}  // namespace brismolt
