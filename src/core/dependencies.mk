# The package's headers that each object of src/Makevars includes, directly
# or not: make recompiles an object when one of them changes. Written by
# scripts/dependencies.sh, which the tests run to check that it is current;
# run it after changing an #include.

rcpp_brismolt.o: \
  core/analytic_moment_sums.h \
  core/common/block_runner.h \
  core/common/interrupt_poll.h \
  core/common/thread_split.h \
  core/common/tie_block_sweep.h \
  core/common/tie_totals_sink.h \
  core/common/worker_pool.h \
  core/exact/count_table.h \
  core/exact_trend_distribution.h \
  core/frequency_table_replicates.h \
  core/group_weight_totals.h \
  core/null_moments.h \
  core/replicates/random_stream.h \
  core/rounded_pair_statistic.h \
  core/row_pair_contributions.h \
  core/row_permutation_replicates.h \
  core/screen_reference_kernel.h \
  core/tie_weight_totals.h \
  core/trend_screen.h \
  core/untied_null.h \
  core/weight_summary.h \
  core/weighted_pair_statistic.h

core/common/group_ranks.o: \
  core/common/bit_scan.h \
  core/common/block_runner.h \
  core/common/group_ranks.h \
  core/common/interrupt_poll.h \
  core/common/radix_sort.h \
  core/common/thread_split.h \
  core/common/worker_pool.h

core/common/worker_pool.o: \
  core/common/worker_pool.h

core/exact/bounded_compositions.o: \
  core/exact/bounded_compositions.h

core/exact/exact_trend_distribution.o: \
  core/common/interrupt_poll.h \
  core/exact/count_table.h \
  core/exact/exact_work_prediction.h \
  core/exact/level_dynamic_program.h \
  core/exact_trend_distribution.h

core/exact/exact_work_prediction.o: \
  core/common/interrupt_poll.h \
  core/exact/bounded_compositions.h \
  core/exact/count_table.h \
  core/exact/exact_work_prediction.h \
  core/exact/level_dynamic_program.h

core/exact/level_dynamic_program.o: \
  core/common/compensated_sum.h \
  core/common/interrupt_poll.h \
  core/exact/count_table.h \
  core/exact/level_dynamic_program.h \
  core/exact/scaled_binomials.h

core/loop/contributing_sum_avx2.o: \
  core/common/interrupt_poll.h \
  core/common/no_fp_contraction.h \
  core/loop/contributing_sum.h \
  core/loop/cpu_features.h \
  core/loop/pair_candidates.h \
  core/loop/product_queue.h

core/loop/contributing_sum_scalar.o: \
  core/common/interrupt_poll.h \
  core/common/no_fp_contraction.h \
  core/loop/contributing_sum.h \
  core/loop/cpu_features.h \
  core/loop/pair_candidates.h \
  core/loop/product_queue.h

core/loop/cpu_features.o: \
  core/loop/cpu_features.h

core/loop/fast_pair_loop.o: \
  core/common/interrupt_poll.h \
  core/loop/contributing_sum.h \
  core/loop/cpu_features.h \
  core/loop/fast_pair_loop.h \
  core/loop/pair_candidates.h \
  core/loop/product_queue.h

core/loop/pair_candidates.o: \
  core/common/interrupt_poll.h \
  core/loop/pair_candidates.h

core/loop/pair_loop_time.o: \
  core/common/interrupt_poll.h \
  core/loop/cpu_features.h \
  core/loop/fast_pair_loop.h \
  core/loop/pair_loop_time.h

core/loop/plain_pair_loop.o: \
  core/common/interrupt_poll.h \
  core/common/no_fp_contraction.h \
  core/loop/plain_pair_loop.h

core/moments/analytic_null_moments.o: \
  core/analytic_moment_sums.h \
  core/common/interrupt_poll.h \
  core/common/long_double_sum.h \
  core/common/no_fp_contraction.h \
  core/common/thread_split.h \
  core/null_moments.h

core/moments/frequency_null_moments.o: \
  core/analytic_moment_sums.h \
  core/common/interrupt_poll.h \
  core/common/no_fp_contraction.h \
  core/common/thread_split.h \
  core/null_moments.h

core/moments/margin_terms.o: \
  core/analytic_moment_sums.h \
  core/common/interrupt_poll.h \
  core/common/long_double_sum.h \
  core/common/no_fp_contraction.h \
  core/common/thread_split.h \
  core/null_moments.h

core/moments/normal_p_value.o: \
  core/analytic_moment_sums.h \
  core/common/interrupt_poll.h \
  core/common/no_fp_contraction.h \
  core/common/thread_split.h \
  core/null_moments.h

core/moments/standardised_statistic.o: \
  core/analytic_moment_sums.h \
  core/common/interrupt_poll.h \
  core/common/no_fp_contraction.h \
  core/common/thread_split.h \
  core/null_moments.h

core/moments/test_moments.o: \
  core/analytic_moment_sums.h \
  core/common/group_ranks.h \
  core/common/interrupt_poll.h \
  core/common/long_double_sum.h \
  core/common/no_fp_contraction.h \
  core/common/thread_split.h \
  core/common/tie_block_sweep.h \
  core/common/tie_totals_sink.h \
  core/group_weight_totals.h \
  core/moments/streamed_margin_terms.h \
  core/null_moments.h \
  core/rounded_pair_statistic.h \
  core/sort/sorted_pair_statistic.h \
  core/tie_weight_totals.h

core/replicates/frequency_table_replicates.o: \
  core/common/fenwick_tree.h \
  core/common/interrupt_poll.h \
  core/frequency_table_replicates.h \
  core/replicates/group_count_tree.h \
  core/replicates/hypergeometric_draw.h \
  core/replicates/random_stream.h

core/replicates/hypergeometric_draw.o: \
  core/common/no_fp_contraction.h \
  core/replicates/hypergeometric_draw.h \
  core/replicates/random_stream.h

core/replicates/row_permutation_replicates.o: \
  core/common/bit_scan.h \
  core/common/compensated_sum.h \
  core/common/double_fields.h \
  core/common/fenwick_tree.h \
  core/common/interrupt_poll.h \
  core/common/order_preserving_key.h \
  core/common/radix_sort.h \
  core/common/sorted_by_value.h \
  core/common/tie_block_sweep.h \
  core/replicates/random_stream.h \
  core/row_permutation_replicates.h

core/rounded/fixed_point_rounding.o: \
  core/common/bit_scan.h \
  core/common/no_fp_contraction.h \
  core/rounded/fixed_point_rounding.h \
  core/rounded/limb_arithmetic.h

core/rounded/nonfinite_weight_pairs.o: \
  core/common/bit_scan.h \
  core/common/double_fields.h \
  core/common/fenwick_tree.h \
  core/common/group_ranks.h \
  core/common/interrupt_poll.h \
  core/common/order_preserving_key.h \
  core/common/radix_sort.h \
  core/common/sorted_by_value.h \
  core/common/thread_split.h \
  core/common/tie_block_sweep.h \
  core/rounded/nonfinite_weight_pairs.h

core/rounded/rounded_pair_statistic.o: \
  core/common/bit_scan.h \
  core/common/block_runner.h \
  core/common/bucket_sweep.h \
  core/common/double_fields.h \
  core/common/fenwick_tree.h \
  core/common/group_ranks.h \
  core/common/interrupt_poll.h \
  core/common/no_fp_contraction.h \
  core/common/order_preserving_key.h \
  core/common/radix_sort.h \
  core/common/thread_split.h \
  core/common/threaded_bucket_scatter.h \
  core/common/tie_block_sweep.h \
  core/common/tie_totals_sink.h \
  core/common/value_buckets.h \
  core/common/worker_pool.h \
  core/rounded/fixed_point_rank_sums.h \
  core/rounded/fixed_point_rounding.h \
  core/rounded/fixed_point_weight.h \
  core/rounded/limb_arithmetic.h \
  core/rounded/narrow_fixed_point_sweep.h \
  core/rounded/nonfinite_weight_pairs.h \
  core/rounded/packed_fixed_point_sweep.h \
  core/rounded/packed_weight_item.h \
  core/rounded/slotted_sweep_item.h \
  core/rounded/weight_places.h \
  core/rounded/wide_fixed_point_sweep.h \
  core/rounded_pair_statistic.h \
  core/sort/sorted_pair_statistic.h \
  core/tie_weight_totals.h

core/rounded/weight_places.o: \
  core/common/bit_scan.h \
  core/common/double_fields.h \
  core/common/interrupt_poll.h \
  core/common/value_buckets.h \
  core/rounded/weight_places.h

core/screen/analytic_pair_test.o: \
  core/analytic_moment_sums.h \
  core/common/fenwick_tree.h \
  core/common/interrupt_poll.h \
  core/common/no_fp_contraction.h \
  core/common/thread_split.h \
  core/common/tie_block_sweep.h \
  core/common/tie_totals_sink.h \
  core/null_moments.h \
  core/rounded_pair_statistic.h \
  core/screen/analytic_pair_test.h \
  core/screen/pair_sweep.h \
  core/screen/screen_moments.h \
  core/screen/sorted_response.h \
  core/trend_screen.h

core/screen/group_columns.o: \
  core/analytic_moment_sums.h \
  core/common/fenwick_tree.h \
  core/common/group_ranks.h \
  core/common/interrupt_poll.h \
  core/common/thread_split.h \
  core/null_moments.h \
  core/screen/group_columns.h \
  core/screen/pair_sweep.h \
  core/screen/screen_moments.h \
  core/screen/sorted_response.h \
  core/trend_screen.h

core/screen/pair_sweep.o: \
  core/analytic_moment_sums.h \
  core/common/fenwick_tree.h \
  core/common/interrupt_poll.h \
  core/common/long_double_sum.h \
  core/common/no_fp_contraction.h \
  core/common/small_rank_sums.h \
  core/common/thread_split.h \
  core/common/tie_block_sweep.h \
  core/common/tie_totals_sink.h \
  core/null_moments.h \
  core/rounded_pair_statistic.h \
  core/screen/pair_sweep.h \
  core/screen/screen_moments.h \
  core/screen/sorted_response.h \
  core/trend_screen.h

core/screen/screen_moments.o: \
  core/analytic_moment_sums.h \
  core/common/interrupt_poll.h \
  core/common/no_fp_contraction.h \
  core/common/thread_split.h \
  core/null_moments.h \
  core/screen/screen_moments.h \
  core/trend_screen.h

core/screen/screen_reference_kernel.o: \
  core/analytic_moment_sums.h \
  core/common/bit_scan.h \
  core/common/block_runner.h \
  core/common/double_fields.h \
  core/common/fenwick_tree.h \
  core/common/interrupt_poll.h \
  core/common/order_preserving_key.h \
  core/common/radix_sort.h \
  core/common/thread_split.h \
  core/common/worker_pool.h \
  core/null_moments.h \
  core/screen/group_columns.h \
  core/screen/pair_sweep.h \
  core/screen/screen_moments.h \
  core/screen/sorted_response.h \
  core/screen_reference_kernel.h \
  core/trend_screen.h

core/screen/sorted_response.o: \
  core/analytic_moment_sums.h \
  core/common/bit_scan.h \
  core/common/double_fields.h \
  core/common/interrupt_poll.h \
  core/common/no_fp_contraction.h \
  core/common/order_preserving_key.h \
  core/common/radix_sort.h \
  core/common/thread_split.h \
  core/null_moments.h \
  core/screen/screen_moments.h \
  core/screen/sorted_response.h \
  core/trend_screen.h

core/screen/trend_screen.o: \
  core/analytic_moment_sums.h \
  core/common/block_runner.h \
  core/common/fenwick_tree.h \
  core/common/interrupt_poll.h \
  core/common/prefetch.h \
  core/common/thread_split.h \
  core/common/worker_pool.h \
  core/null_moments.h \
  core/screen/analytic_pair_test.h \
  core/screen/group_columns.h \
  core/screen/pair_sweep.h \
  core/screen/screen_moments.h \
  core/screen/screen_tasks.h \
  core/screen/sorted_response.h \
  core/trend_screen.h

core/sort/exact_integer_weights.o: \
  core/common/bit_scan.h \
  core/common/block_runner.h \
  core/common/double_fields.h \
  core/common/interrupt_poll.h \
  core/common/thread_split.h \
  core/common/worker_pool.h \
  core/sort/exact_integer_weights.h

core/sort/radix_sweep_statistic.o: \
  core/common/bit_scan.h \
  core/common/block_runner.h \
  core/common/bucket_sweep.h \
  core/common/double_fields.h \
  core/common/fenwick_tree.h \
  core/common/group_ranks.h \
  core/common/interrupt_poll.h \
  core/common/order_preserving_key.h \
  core/common/radix_sort.h \
  core/common/small_rank_sums.h \
  core/common/thread_split.h \
  core/common/threaded_bucket_scatter.h \
  core/common/threaded_value_range.h \
  core/common/tie_block_sweep.h \
  core/common/tie_totals_sink.h \
  core/common/value_buckets.h \
  core/common/worker_pool.h \
  core/sort/integer_weight_sweep.h \
  core/sort/radix_sweep_statistic.h \
  core/sort/sort_path_input.h \
  core/sort/threaded_integer_sweep.h

core/sort/sorted_pair_statistic.o: \
  core/common/group_ranks.h \
  core/common/interrupt_poll.h \
  core/common/thread_split.h \
  core/common/tie_block_sweep.h \
  core/common/tie_totals_sink.h \
  core/sort/exact_integer_weights.h \
  core/sort/radix_sweep_statistic.h \
  core/sort/sort_path_input.h \
  core/sort/sorted_pair_statistic.h \
  core/sort/value_level_statistic.h \
  core/tie_weight_totals.h

core/sort/value_level_statistic.o: \
  core/common/bit_scan.h \
  core/common/block_runner.h \
  core/common/double_fields.h \
  core/common/group_ranks.h \
  core/common/interrupt_poll.h \
  core/common/order_preserving_key.h \
  core/common/thread_split.h \
  core/common/tie_block_sweep.h \
  core/common/tie_totals_sink.h \
  core/common/value_levels.h \
  core/common/worker_pool.h \
  core/sort/sort_path_input.h \
  core/sort/value_level_statistic.h

core/totals/analytic_moment_sums.o: \
  core/analytic_moment_sums.h \
  core/common/bit_scan.h \
  core/common/compensated_sum.h \
  core/common/double_fields.h \
  core/common/interrupt_poll.h \
  core/common/order_preserving_key.h \
  core/common/radix_sort.h \
  core/common/sorted_by_value.h \
  core/common/tie_block_sweep.h \
  core/totals/sorted_keyed_weights.h

core/totals/group_weight_totals.o: \
  core/common/group_ranks.h \
  core/common/interrupt_poll.h \
  core/common/thread_split.h \
  core/group_weight_totals.h

core/totals/row_pair_contributions.o: \
  core/common/bit_scan.h \
  core/common/double_fields.h \
  core/common/fenwick_tree.h \
  core/common/interrupt_poll.h \
  core/common/order_preserving_key.h \
  core/common/radix_sort.h \
  core/common/sorted_by_value.h \
  core/common/tie_block_sweep.h \
  core/row_pair_contributions.h

core/totals/sorted_keyed_weights.o: \
  core/common/bit_scan.h \
  core/common/double_fields.h \
  core/common/interrupt_poll.h \
  core/common/order_preserving_key.h \
  core/common/radix_sort.h \
  core/common/sorted_by_value.h \
  core/totals/sorted_keyed_weights.h

core/totals/tie_weight_totals.o: \
  core/common/bit_scan.h \
  core/common/double_fields.h \
  core/common/interrupt_poll.h \
  core/common/order_preserving_key.h \
  core/common/radix_sort.h \
  core/common/sorted_by_value.h \
  core/common/value_levels.h \
  core/tie_weight_totals.h \
  core/totals/sorted_keyed_weights.h

core/totals/weight_summary.o: \
  core/common/interrupt_poll.h \
  core/common/long_double_sum.h \
  core/weight_summary.h

core/untied/sinhc_series.o: \
  core/untied/sinhc_series.h

core/untied/untied_exact_tails.o: \
  core/common/interrupt_poll.h \
  core/untied_null.h

core/untied/untied_null.o: \
  core/common/interrupt_poll.h \
  core/untied/sinhc_series.h \
  core/untied_null.h

core/untied/untied_saddlepoint.o: \
  core/common/interrupt_poll.h \
  core/untied/sinhc_series.h \
  core/untied_null.h

core/statistic/weighted_pair_statistic.o: \
  core/common/interrupt_poll.h \
  core/common/thread_split.h \
  core/common/tie_block_sweep.h \
  core/common/tie_totals_sink.h \
  core/loop/cpu_features.h \
  core/loop/fast_pair_loop.h \
  core/loop/pair_loop_time.h \
  core/loop/plain_pair_loop.h \
  core/sort/sorted_pair_statistic.h \
  core/weighted_pair_statistic.h
