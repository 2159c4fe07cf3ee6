#include "rule/line_block.h"

#include <bit>
#include <cstring>

#include "bytes/lanes.h"
#include "rule/breaks.h"

#if WORDCHECK_AVX2
#include <cpuid.h>
#endif

namespace rule {
namespace {

namespace plain {
#include "rule/line_block_body.h"
}  // namespace plain

#if WORDCHECK_AVX2
#if defined(__clang__)
#pragma clang attribute push(WORDCHECK_FOR_AVX2, apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2,popcnt")  // as WORDCHECK_FOR_AVX2
#endif
namespace avx2 {
#include "rule/line_block_body.h"
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

#if WORDCHECK_AVX2
// The processor's own report, asked with the fewest questions, each of
// which a virtual machine may answer slowly: AVX2 with BMI1, BMI2 and
// POPCNT, and the system's saving of the 256-bit registers (XCR0 bits 1
// and 2).
bool HasAvx2() {
  unsigned a, b, c, d;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0 ||
      (c & bit_POPCNT) == 0) {
    return false;
  }
  unsigned low, high;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  if ((low & 6) != 6 || __get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid_count(7, 0, a, b, c, d);
  return (b & bit_AVX2) != 0 && (b & bit_BMI) != 0 && (b & bit_BMI2) != 0;
}
#endif

const LineForm kForms[] = {
    {"portable", true, plain::CheckLinesIn<bytes::PortableLanes>,
     plain::PassQuietIn<bytes::PortableLanes>},
#if WORDCHECK_SSE2
    {"SSE2", true, plain::CheckLinesIn<bytes::Sse2Lanes>, plain::PassQuietIn<bytes::Sse2Lanes>},
#endif
#if WORDCHECK_AVX2
    {"AVX2", HasAvx2(), avx2::CheckLinesIn<bytes::Avx2Lanes>, avx2::PassQuietIn<bytes::Avx2Lanes>},
#endif
#if WORDCHECK_NEON
    {"NEON", true, plain::CheckLinesIn<bytes::NeonLanes>, plain::PassQuietIn<bytes::NeonLanes>},
#endif
};

// The last form the processor runs: the list goes from slowest to fastest.
// Chosen as the program starts, after the list, so that no call waits for
// a choice (nor needs the C++ library's guard of a local static).
const LineForm* Choose() {
  const LineForm* best = kForms;
  for (const LineForm& form : kForms) {
    if (form.runs_here) best = &form;
  }
  return best;
}
const LineForm* const kChosen = Choose();

}  // namespace

std::span<const LineForm> LineForms() { return kForms; }

const LineForm& ChosenLineForm() { return *kChosen; }

}  // namespace rule
