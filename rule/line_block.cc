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

LineRun CheckLinesPortable(const char* block, std::size_t from, std::size_t size,
                           std::uint32_t* answers, std::size_t room) {
  return plain::CheckLinesIn<bytes::PortableLanes>(block, from, size, answers, room);
}

#if WORDCHECK_SSE2
LineRun CheckLinesSse2(const char* block, std::size_t from, std::size_t size,
                       std::uint32_t* answers, std::size_t room) {
  return plain::CheckLinesIn<bytes::Sse2Lanes>(block, from, size, answers, room);
}
#endif

#if WORDCHECK_AVX2
LineRun CheckLinesAvx2(const char* block, std::size_t from, std::size_t size,
                       std::uint32_t* answers, std::size_t room) {
  return avx2::CheckLinesIn<bytes::Avx2Lanes>(block, from, size, answers, room);
}
#endif

#if WORDCHECK_NEON
LineRun CheckLinesNeon(const char* block, std::size_t from, std::size_t size,
                       std::uint32_t* answers, std::size_t room) {
  return plain::CheckLinesIn<bytes::NeonLanes>(block, from, size, answers, room);
}
#endif

#if WORDCHECK_AVX2
bool HasAvx2() {
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}
#endif

const LineForm kForms[] = {
    {"portable", true, CheckLinesPortable},
#if WORDCHECK_SSE2
    {"SSE2", true, CheckLinesSse2},
#endif
#if WORDCHECK_AVX2
    {"AVX2", HasAvx2(), CheckLinesAvx2},
#endif
#if WORDCHECK_NEON
    {"NEON", true, CheckLinesNeon},
#endif
};

}  // namespace

std::span<const LineForm> LineForms() { return kForms; }

CheckLines ChosenCheckLines() {
  // The last form the processor runs: the list goes from slowest to
  // fastest.
  static const CheckLines chosen = [] {
    CheckLines best = kForms[0].check;
    for (const LineForm& form : kForms) {
      if (form.runs_here) best = form.check;
    }
    return best;
  }();
  return chosen;
}

}  // namespace rule
