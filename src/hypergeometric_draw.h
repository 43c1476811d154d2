/*
 * Declares a random count of white items among draws without replacement from two colours.
 */
#ifndef BRISMOLT_HYPERGEOMETRIC_DRAW_H
#define BRISMOLT_HYPERGEOMETRIC_DRAW_H
#include <cstdint>
#include "random_stream.h"
namespace brismolt {
std::int64_t hypergeometric_draw(RandomStream& random, std::int64_t white, std::int64_t black,
                                 std::int64_t draws);
}
#endif
