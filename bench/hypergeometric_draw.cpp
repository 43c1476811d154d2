// g++ -std=gnu++17 -O2 -I src/core bench/hypergeometric_draw.cpp src/core/replicates/hypergeometric_draw.cpp -o /tmp/hd && /tmp/hd
//
// Nanoseconds per hypergeometric draw for urns like those of the Monte Carlo
// replicates (a level's total t split off a group holding a fraction of the
// urn), best of five runs, plus rows that split t among eight groups the way
// a replicate does. Each time is also given as a ratio to the cost of one
// open uniform measured in the same run, which the machine's speed and load
// affect alike. For comparison, R's rhyper() with parameters changing from
// draw to draw took ~90 ns at t = 10 and ~200 ns at t >= 100 on the machine
// where these were tuned (~330 ns a draw as the package calls it).
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "replicates/hypergeometric_draw.h"
#include "replicates/random_stream.h"

namespace {

constexpr int kRuns = 5;
constexpr std::int64_t kDraws = 1000000;

template <typename Work>
double best_ns_per_draw(Work work, std::int64_t draws_per_call) {
  double best = std::numeric_limits<double>::infinity();
  std::uint64_t sink = 0;
  for (int run = 0; run < kRuns; ++run) {
    brismolt::RandomStream random(std::array<std::uint64_t, 2>{20240601u, static_cast<std::uint64_t>(run)});
    const auto start = std::chrono::steady_clock::now();
    sink += work(random);
    const auto stop = std::chrono::steady_clock::now();
    const double ns = std::chrono::duration<double, std::nano>(stop - start).count();
    best = std::min(best, ns / static_cast<double>(draws_per_call));
  }
  // Printed so that the compiler cannot drop the draws.
  std::fprintf(stderr, "%llu\n", static_cast<unsigned long long>(sink));
  return best;
}

double single_urn(std::int64_t total, double white_fraction, std::int64_t t) {
  const auto white = static_cast<std::int64_t>(white_fraction * static_cast<double>(total));
  return best_ns_per_draw(
      [&](brismolt::RandomStream& random) {
        std::uint64_t sum = 0;
        for (std::int64_t i = 0; i < kDraws; ++i) {
          sum += static_cast<std::uint64_t>(
              brismolt::hypergeometric_draw(random, white, total - white, t));
        }
        return sum;
      },
      kDraws);
}

// A level of t split among eight equal groups of an urn of `total`, group by
// group, as a replicate does (seven draws a level; the last group takes the
// rest).
double split_level(std::int64_t total, std::int64_t t) {
  constexpr int kGroups = 8;
  const std::int64_t levels = kDraws / (kGroups - 1);
  return best_ns_per_draw(
      [&](brismolt::RandomStream& random) {
        std::uint64_t sum = 0;
        for (std::int64_t level = 0; level < levels; ++level) {
          std::int64_t rest = total;
          std::int64_t left = t;
          for (int g = 0; g + 1 < kGroups && left > 0; ++g) {
            const std::int64_t group = total / kGroups;
            rest -= group;
            const std::int64_t drawn = brismolt::hypergeometric_draw(random, group, rest, left);
            left -= drawn;
            sum += static_cast<std::uint64_t>(drawn);
          }
        }
        return sum;
      },
      levels * (kGroups - 1));
}

double uniform_ns = 0;

void print_row(std::int64_t t, std::int64_t total, const char* fraction, double ns) {
  std::printf("%8lld %10lld %9s %10.1f %9.1f\n", static_cast<long long>(t),
              static_cast<long long>(total), fraction, ns, ns / uniform_ns);
}

std::string fraction_text(double fraction) {
  char text[16];
  std::snprintf(text, sizeof text, "%.3f", fraction);
  return text;
}

}  // namespace

int main() {
  uniform_ns = best_ns_per_draw(
      [](brismolt::RandomStream& random) {
        double sum = 0;
        for (std::int64_t i = 0; i < kDraws; ++i) sum += random.open_uniform();
        return static_cast<std::uint64_t>(sum);
      },
      kDraws);
  std::printf("one open uniform: %.2f ns\n\n", uniform_ns);
  const std::int64_t totals[] = {10000, 1000000, 20000000};
  const std::int64_t levels[] = {10, 30, 100, 1000, 5000};
  const double fractions[] = {0.2, 0.5};
  std::printf("%8s %10s %9s %10s %9s\n", "t", "urn", "fraction", "ns/draw", "uniforms");
  for (std::int64_t t : levels) {
    for (std::int64_t total : totals) {
      for (double fraction : fractions) {
        print_row(t, total, fraction_text(fraction).c_str(), single_urn(total, fraction, t));
      }
    }
  }
  std::printf("\nskewed white fractions\n");
  for (std::int64_t t : {std::int64_t{100}, std::int64_t{1000}}) {
    for (double fraction : {0.001, 0.01, 0.999}) {
      print_row(t, 20000000, fraction_text(fraction).c_str(), single_urn(20000000, fraction, t));
    }
  }
  std::printf("\nt split among 8 equal groups, urn 2e7\n");
  for (std::int64_t t : levels) print_row(t, 20000000, "1/8 each", split_level(20000000, t));
  return 0;
}
