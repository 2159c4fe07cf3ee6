#include "rule/line_block.h"

#include <bit>
#include <cstring>

#include "bytes/lanes.h"
#include "rule/breaks.h"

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
#pragma GCC target("avx2,bmi,bmi2")  // as WORDCHECK_FOR_AVX2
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
// Asked while the program's statics are set up, which may come before the
// compiler's own setup of the answers: hence the init.
bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2");
}
#endif

const LineForm kForms[] = {
    {"portable", true, plain::CheckLinesIn<bytes::PortableLanes>},
#if WORDCHECK_SSE2
    {"SSE2", true, plain::CheckLinesIn<bytes::Sse2Lanes>},
#endif
#if WORDCHECK_AVX2
    {"AVX2", HasAvx2(), avx2::CheckLinesIn<bytes::Avx2Lanes>},
#endif
#if WORDCHECK_NEON
    {"NEON", true, plain::CheckLinesIn<bytes::NeonLanes>},
#endif
};

// The last form the processor runs: the list goes from slowest to fastest.
// Chosen as the program starts, after the list, so that no call waits for
// a choice (nor needs the C++ library's guard of a local static).
CheckLines Choose() {
  CheckLines best = kForms[0].check;
  for (const LineForm& form : kForms) {
    if (form.runs_here) best = form.check;
  }
  return best;
}
const CheckLines kChosen = Choose();

}  // namespace

std::span<const LineForm> LineForms() { return kForms; }

CheckLines ChosenCheckLines() { return kChosen; }

}  // namespace rule
