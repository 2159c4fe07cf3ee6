// The algorithm of rule/line_block.cc, written once over the vector unit
// `Lanes` (bytes/lanes.h). No include guard: the file is included once for
// each group of units that the compiler builds for, inside a namespace of its
// own, so that each copy is built for its units (x86's AVX2 apart from the
// rest). Whatever it uses is included before it.

constexpr std::size_t kChunk = 64;

// Each chunk's masks, lane i of the chunk as bit i.
struct ChunkBits {
  std::uint64_t line_feed, cr_or_sub, k, a, same_as_before;
};

// `c` points at the chunk, and c[-1] may be read.
template <class Lanes>
ChunkBits Classify(const unsigned char* c) {
  using Vector = typename Lanes::Vector;
  constexpr std::size_t kVectors = kChunk / Lanes::kWidth;
  Vector line_feed[kVectors], cr_or_sub[kVectors], k[kVectors], a[kVectors], same[kVectors];
#pragma GCC unroll 8
  for (std::size_t v = 0; v < kVectors; ++v) {
    const Vector here = Lanes::Load(c + v * Lanes::kWidth);
    line_feed[v] = Lanes::Equal(here, Lanes::Splat('\n'));
    cr_or_sub[v] =
        Lanes::Or(Lanes::Equal(here, Lanes::Splat('\r')), Lanes::Equal(here, Lanes::Splat('\x1a')));
    k[v] = Lanes::Equal(here, Lanes::Splat(kK));
    a[v] = Lanes::Equal(here, Lanes::Splat(kA));
    same[v] = Lanes::Equal(here, Lanes::Load(c + v * Lanes::kWidth - 1));
  }
  return {Lanes::Bits(line_feed), Lanes::Bits(cr_or_sub), Lanes::Bits(k), Lanes::Bits(a),
          Lanes::Bits(same)};
}

// Bits below the lowest set bit of `bits`; all of them when none is set.
std::uint64_t BelowLowest(std::uint64_t bits) { return (bits & (0 - bits)) - 1; }

// The rule's tests (Breaks) as masks: the character before lane i is lane
// i - 1, so its masks are the chunk's shifted up by one, lanes 0 and 1
// taking the last of the chunk before.
template <class Lanes>
LineRun CheckLinesIn(const char* block, std::size_t from, std::size_t size, std::uint32_t* answers,
                     std::size_t room) {
  const auto* s = reinterpret_cast<const unsigned char*>(block);
  std::size_t count = 0;
  std::size_t start = from;  // of the line being read
  std::size_t found = 0;     // its answer, once an offence is found
  // The masks of the chunk before: the first chunk begins a line, and what
  // stands before it takes no part in the answers.
  std::uint64_t line_feed_before = std::uint64_t{1} << 63, start_before = 0, k_before = 0,
                a_before = 0;
  for (std::size_t j = from; j < size; j += kChunk) {
    if (room - count <= kChunk) return {start, count, true};
    const std::size_t n = size - j < kChunk ? size - j : kChunk;
    // A chunk at either edge of the block is read from a copy, so that no
    // load leaves the block.
    unsigned char edge[1 + kChunk];
    const unsigned char* c = s + j;
    if (j == 0 || n < kChunk) {
      edge[0] = j == 0 ? 0 : s[j - 1];
      std::memcpy(edge + 1, s + j, n);
      std::memset(edge + 1 + n, 0, kChunk - n);
      c = edge + 1;
    }
    const ChunkBits bits = Classify<Lanes>(c);
    const std::uint64_t stops = bits.cr_or_sub | (n < kChunk ? ~0ull << n : 0);
    const std::uint64_t starts = bits.line_feed << 1 | line_feed_before >> 63;
    const std::uint64_t seconds = starts << 1 | start_before >> 63;
    const std::uint64_t k_1 = bits.k << 1 | k_before >> 63;
    const std::uint64_t k_2 = bits.k << 2 | k_before >> 62;
    const std::uint64_t a_1 = bits.a << 1 | a_before >> 63;
    // Breaks at each lane, with "K" two before a line's second character;
    // a line's first breaks nothing.
    const std::uint64_t pair = bits.same_as_before | (~bits.k & a_1);
    const std::uint64_t triple = ~bits.k & ~k_1 & ~k_2;
    // A line of one character breaks the rule at it when it is "K".
    const bool next_is_line_feed = n == kChunk && j + kChunk < size && s[j + kChunk] == '\n';
    const std::uint64_t line_feed_next = bits.line_feed >> 1 | std::uint64_t{next_is_line_feed}
                                                                   << 63;
    const std::uint64_t lone_k = starts & bits.k & line_feed_next;
    std::uint64_t offences = ((pair | (triple & ~seconds)) & ~starts) | lone_k;
    // A line whose offence came in a chunk before takes no more here, so
    // that its answer is `found` plus nothing, as each later line's is
    // nothing plus its own.
    offences &= ~(BelowLowest(bits.line_feed) & (0 - std::uint64_t{found != 0}));
    // The lines that end here, four at a time and without a branch, which
    // random lines would mislead: a step past the last line writes one
    // answer past them, which the count leaves out.
    const std::uint64_t ends = bits.line_feed & BelowLowest(stops);
    std::uint64_t left = ends;
    std::size_t line_start = start;
    std::uint64_t in_lines = offences;
    std::uint32_t* answer = answers + count;
    const auto step = [&] {
      const std::uint64_t line_end = left & (0 - left);
      const std::uint64_t in_line = in_lines & (line_end - 1);
      const std::size_t first = j + static_cast<unsigned>(std::countr_zero(in_line | line_end));
      const std::size_t here =
          (first - line_start + 1) & (0 - static_cast<std::size_t>(in_line != 0));
      *answer = static_cast<std::uint32_t>(found + here);
      answer += line_end != 0;
      found = 0;
      in_lines &= ~(line_end | (line_end - 1));
      line_start = j + static_cast<unsigned>(std::countr_zero(line_end)) + 1;
      left &= left - 1;
    };
    while (left != 0) {
      step();
      step();
      step();
      step();
    }
    if (ends != 0) {
      count = static_cast<std::size_t>(answer - answers);
      start = j + static_cast<unsigned>(63 - std::countl_zero(ends)) + 1;
      // What follows the last line end is the next line's.
      offences &= ~((std::bit_floor(ends) << 1) - 1);
    }
    if (stops != 0) return {start, count, false};
    if (found == 0 && offences != 0) {
      found = j + static_cast<unsigned>(std::countr_zero(offences)) - start + 1;
    }
    line_feed_before = bits.line_feed;
    start_before = starts;
    k_before = bits.k;
    a_before = bits.a;
  }
  return {start, count, false};
}
