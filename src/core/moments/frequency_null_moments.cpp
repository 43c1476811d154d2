#include "common/no_fp_contraction.h"

#include "null_moments.h"

namespace brismolt {

// As a quadratic assignment statistic over the expanded observations (see
// analytic_null_moments) the pairs of pairs sharing no index drop out, and
// what is left needs no difference of large terms: differences of
// whole-number totals below 2^53 are exact, and the rest are sums of
// positive terms.
NullMoments frequency_null_moments(double total, const MarginTerms& groups,
                                   const MarginTerms& ties) {
  NullMoments moments;
  moments.between_group_pairs = groups.pairs;
  moments.mean = groups.pairs / 2;
  moments.variance = groups.pairs * ties.pairs / (2 * total * (total - 1));
  if (total > 2) {
    moments.variance += (groups.spread - 2 * groups.pairs) *
                        (ties.spread / 4 - ties.pairs / 2) /
                        (total * (total - 1) * (total - 2));
  }
  return moments;
}

}  // namespace brismolt
