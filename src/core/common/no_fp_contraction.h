// Every product in the statistic must be rounded to double before it is
// added. Compilers in their default (GNU) mode may fuse `sum + a * b` into a
// single fused multiply-add, which rounds once and changes the last bits on
// any CPU that has one (all of arm64, x86-64 built for newer targets). Include
// this first in each source file that does the statistic's arithmetic.
#ifndef BRISMOLT_NO_FP_CONTRACTION_H
#define BRISMOLT_NO_FP_CONTRACTION_H

#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

#endif
