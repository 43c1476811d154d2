// Whether this build and this CPU can run the AVX2 pair loop. The AVX2 code
// is compiled only where the compiler can target AVX2 for single functions
// (GCC and clang on x86); everywhere else the scalar loop is the only one.
#ifndef BRISMOLT_CPU_FEATURES_H
#define BRISMOLT_CPU_FEATURES_H

// 64-bit Windows GCC does not align its stack for 32-byte vectors it spills
// (GCC bug 54412), so only clang gets the AVX2 loop there.
#if (defined(__x86_64__) || defined(__i386__)) && \
    (defined(__GNUC__) || defined(__clang__)) &&  \
    !(defined(_WIN32) && !defined(__clang__))
#define BRISMOLT_BUILDS_AVX2_LOOP 1
#endif

namespace brismolt {

// True when the AVX2 loop is built in and the running CPU supports AVX2.
bool cpu_has_avx2();

}  // namespace brismolt

#endif
