# The core's sources, one to a line, from src/: the list that src/Makevars
# (which R on Windows reads too), core-tests/CMakeLists.txt and
# scripts/fuzz.sh all build.
# It lives here, not at the top of src/, where R CMD check expects sources.
CORE_SOURCES = \
  core/common/group_ranks.cpp \
  core/common/worker_pool.cpp \
  core/exact/bounded_compositions.cpp \
  core/exact/exact_trend_distribution.cpp \
  core/exact/exact_work_prediction.cpp \
  core/exact/level_dynamic_program.cpp \
  core/loop/contributing_sum_avx2.cpp \
  core/loop/contributing_sum_scalar.cpp \
  core/loop/cpu_features.cpp \
  core/loop/fast_pair_loop.cpp \
  core/loop/pair_candidates.cpp \
  core/loop/pair_loop_time.cpp \
  core/loop/plain_pair_loop.cpp \
  core/moments/analytic_null_moments.cpp \
  core/moments/frequency_null_moments.cpp \
  core/moments/margin_terms.cpp \
  core/moments/normal_p_value.cpp \
  core/moments/standardised_statistic.cpp \
  core/moments/test_moments.cpp \
  core/replicates/frequency_table_replicates.cpp \
  core/replicates/hypergeometric_draw.cpp \
  core/replicates/row_permutation_replicates.cpp \
  core/rounded/fixed_point_rounding.cpp \
  core/rounded/nonfinite_weight_pairs.cpp \
  core/rounded/rounded_pair_statistic.cpp \
  core/rounded/weight_places.cpp \
  core/screen/analytic_pair_test.cpp \
  core/screen/group_columns.cpp \
  core/screen/pair_sweep.cpp \
  core/screen/screen_moments.cpp \
  core/screen/screen_reference_kernel.cpp \
  core/screen/sorted_response.cpp \
  core/screen/trend_screen.cpp \
  core/sort/exact_integer_weights.cpp \
  core/sort/radix_sweep_statistic.cpp \
  core/sort/sorted_pair_statistic.cpp \
  core/sort/value_level_statistic.cpp \
  core/totals/analytic_moment_sums.cpp \
  core/totals/group_weight_totals.cpp \
  core/totals/row_pair_contributions.cpp \
  core/totals/sorted_keyed_weights.cpp \
  core/totals/tie_weight_totals.cpp \
  core/totals/weight_summary.cpp \
  core/untied/sinhc_series.cpp \
  core/untied/untied_exact_tails.cpp \
  core/untied/untied_null.cpp \
  core/untied/untied_saddlepoint.cpp \
  core/statistic/weighted_pair_statistic.cpp
