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

// Breaks (rule/breaks.h), vector against vector: all ones in the lanes of
// `here` that break the rule after `p`, where `p_counts_k` and
// `q_counts_k` tell the lanes whose character before, and the one before
// that, count as "K".
template <class Lanes>
typename Lanes::Vector BreaksIn(typename Lanes::Vector here, typename Lanes::Vector p,
                                typename Lanes::Vector p_counts_k,
                                typename Lanes::Vector q_counts_k) {
  const auto no_k_before = Lanes::Not(Lanes::Or(p_counts_k, q_counts_k));
  return Lanes::Or(Lanes::Equal(here, p),
                   Lanes::AndNot(Lanes::Equal(here, Lanes::Splat(kK)),
                                 Lanes::Or(Lanes::Equal(p, Lanes::Splat(kA)), no_k_before)));
}

// The chunk at `c` tested vector against vector, as though it were one
// word (Breaks), with a line feed counting as "K" before a character, so
// that each line's first two characters are tested as the rule says: its
// line feeds, its offences, and what the test cannot answer (a CR, a SUB,
// a line that is "K" alone), which, unless the offences are `kApart`, are
// told among them. It reads c[-2] to c[63].
struct CalmBits {
  std::uint64_t line_feed, offences, trouble;
};
template <class Lanes, bool kApart>
CalmBits CalmTest(const unsigned char* c) {
  using Vector = typename Lanes::Vector;
  constexpr std::size_t kVectors = kChunk / Lanes::kWidth;
  Vector line_feed[kVectors], offences[kVectors], trouble[kVectors];
#pragma GCC unroll 8
  for (std::size_t v = 0; v < kVectors; ++v) {
    const unsigned char* at = c + v * Lanes::kWidth;
    const Vector here = Lanes::Load(at), p = Lanes::Load(at - 1), q = Lanes::Load(at - 2);
    const Vector lf = Lanes::Splat('\n'), k = Lanes::Splat(kK);
    line_feed[v] = Lanes::Equal(here, lf);
    const Vector p_is_k = Lanes::Equal(p, k), q_is_line_feed = Lanes::Equal(q, lf);
    const Vector breaks = BreaksIn<Lanes>(here, p, Lanes::Or(p_is_k, Lanes::Equal(p, lf)),
                                          Lanes::Or(Lanes::Equal(q, k), q_is_line_feed));
    offences[v] = Lanes::AndNot(line_feed[v], breaks);
    trouble[v] = Lanes::Or(
        Lanes::Or(Lanes::Equal(here, Lanes::Splat('\r')), Lanes::Equal(here, Lanes::Splat('\x1a'))),
        Lanes::And(line_feed[v], Lanes::And(p_is_k, q_is_line_feed)));
    if (!kApart) offences[v] = Lanes::Or(offences[v], trouble[v]);
  }
  return {Lanes::Bits(line_feed), Lanes::Bits(offences), kApart ? Lanes::Bits(trouble) : 0};
}

// Whether the chunk at `c`, inside a line that began before c[-2], leaves
// that line as it was: no line feed, CR or SUB in it, and, while the line
// `seeks` its first offence, no offence either. It reads c[-2] to c[63].
template <class Lanes>
bool Quiet(const unsigned char* c, bool seeks) {
  using Vector = typename Lanes::Vector;
  const Vector kept = Lanes::Splat(seeks ? 0xff : 0);
  Vector any = Lanes::Splat(0);
#pragma GCC unroll 8
  for (std::size_t v = 0; v < kChunk / Lanes::kWidth; ++v) {
    const unsigned char* at = c + v * Lanes::kWidth;
    const Vector here = Lanes::Load(at), p = Lanes::Load(at - 1), q = Lanes::Load(at - 2);
    const Vector stop = Lanes::Or(
        Lanes::Or(Lanes::Equal(here, Lanes::Splat('\n')), Lanes::Equal(here, Lanes::Splat('\r'))),
        Lanes::Equal(here, Lanes::Splat('\x1a')));
    const Vector breaks = BreaksIn<Lanes>(here, p, Lanes::Equal(p, Lanes::Splat(kK)),
                                          Lanes::Equal(q, Lanes::Splat(kK)));
    any = Lanes::Or(any, Lanes::Or(stop, Lanes::And(breaks, kept)));
  }
  return !Lanes::Any(any);
}

// Where the quiet chunks (Quiet) from `at` on end, before a chunk that is
// not or one past `size`.
template <class Lanes>
std::size_t QuietChunksEnd(const unsigned char* s, std::size_t at, std::size_t size, bool seeks) {
  while (at + kChunk <= size && Quiet<Lanes>(s + at, seeks)) at += kChunk;
  return at;
}

// PassQuiet (rule/line_block.h): the first chunk read from a copy that
// the line's last two characters stand before.
template <class Lanes>
std::size_t PassQuietIn(const char* block, std::size_t size, unsigned char before_last,
                        unsigned char last, bool seeks) {
  const auto* s = reinterpret_cast<const unsigned char*>(block);
  if (size < kChunk) return 0;
  unsigned char first[2 + kChunk] = {before_last, last};
  std::memcpy(first + 2, s, kChunk);
  if (!Quiet<Lanes>(first + 2, seeks)) return 0;
  return QuietChunksEnd<Lanes>(s, kChunk, size, seeks);
}

std::uint64_t WithoutLowest(std::uint64_t bits) { return bits & (bits - 1); }

// Without a branch, which random lines would mislead: all ones when `yes`.
std::uint32_t AllIf(bool yes) { return 0u - static_cast<std::uint32_t>(yes); }

// The line that the chunks read so far leave open, its start not yet
// answered.
struct OpenLine {
  // Its search for its first offence: the carry that it still runs with,
  // or its answer (never 0) once it has found it.
  std::uint64_t searching = 0;
  std::uint32_t found_answer = 0;
  // The line feed before it, from the next chunk's start.
  std::int64_t line_feed_at = -1;
};

// Where the chunks from `next` on stop being calm, and the answers and the
// open line there.
struct CalmRun {
  std::size_t next;
  std::uint32_t* answer;
  OpenLine open;
};

// Answers the chunks from `next` on while the rule holds in them (CalmTest),
// where the open line has found its offence or none comes: each line that
// ends there answers 0 but the open line, and a run of chunks without a
// line feed is passed over with a test of less. Stops before a chunk that
// is not calm, or one past the block, or once `answer` reaches
// `last_room`. Kept out of the caller's loop, whose registers it would
// crowd; what it changes comes back by value, so that the caller's stays
// in registers.
template <class Lanes>
[[gnu::noinline]] CalmRun AnswerCalmChunks(const unsigned char* s, std::size_t next,
                                           std::size_t size, std::uint32_t* answer,
                                           const std::uint32_t* last_room, OpenLine open) {
  int dry = 0;  // chunks in a row without a line feed
  for (; next + kChunk <= size && answer < last_room; next += kChunk) {
    // Offences are excused only in an open line that has found its own.
    const CalmBits calm =
        open.found_answer == 0 ? CalmTest<Lanes, false>(s + next) : CalmTest<Lanes, true>(s + next);
    const std::uint64_t before_first = (calm.line_feed & (0 - calm.line_feed)) - 1;
    const std::uint64_t excused = before_first & (0 - std::uint64_t{open.found_answer != 0});
    // A line that begins with the chunk's last lane, as "K", may be "K"
    // alone, which the chunk alone cannot tell.
    const bool k_begins_at_end = (calm.line_feed >> 62) == 1 && s[next + kChunk - 1] == kK;
    if ((calm.trouble | (calm.offences & ~excused)) != 0 || k_begins_at_end) break;
    const int lines = Lanes::Count(calm.line_feed);
    std::memset(answer, 0, 16 * sizeof *answer);
    if (lines > 16) std::memset(answer, 0, static_cast<std::size_t>(lines) * sizeof *answer);
    answer[0] = open.found_answer;
    answer += lines;
    const std::uint64_t ended = 0 - std::uint64_t{calm.line_feed != 0};
    const int last = 63 - std::countl_zero(calm.line_feed | 1);
    open.line_feed_at ^= (open.line_feed_at ^ last) & static_cast<std::int64_t>(ended);
    open.line_feed_at -= static_cast<std::int64_t>(kChunk);
    open.found_answer &= ~static_cast<std::uint32_t>(ended);
    // The open line seeks on, unless it begins with the next chunk.
    open.searching = std::uint64_t{open.found_answer == 0} & ~(calm.line_feed >> 63);
    dry = ended != 0 ? 0 : dry + 1;
    if (dry >= 2) {
      const std::size_t quiet_end =
          QuietChunksEnd<Lanes>(s, next + kChunk, size, open.found_answer == 0);
      open.line_feed_at -= static_cast<std::int64_t>(quiet_end - (next + kChunk));
      next = quiet_end - kChunk;
    }
  }
  return {next, answer, open};
}

// The lines that end in a chunk are answered this many at a time without a
// branch, which random lengths would mislead; a chunk of more goes on one at
// a time.
constexpr int kLinesAtOnce = 8;

// The rule's tests (Breaks) as masks: the character before lane i is lane
// i - 1, so its masks are the chunk's shifted up by one, lanes 0 and 1
// taking the last of the chunk before. A line feed counts as "K" for the
// three-without-K test, which so holds at no line's first or second
// character. Positions in a chunk are its lanes; one before it is -1.
template <class Lanes>
LineRun CheckLinesIn(const char* block, std::size_t from, std::size_t size, std::uint32_t* answers,
                     std::size_t room) {
  const auto* s = reinterpret_cast<const unsigned char*>(block);
  std::uint32_t* answer = answers;
  // Past it, fewer than kChunk answers would be left.
  const std::uint32_t* const last_room = answers + (room > kChunk ? room - kChunk : 0);
  // The masks of the chunk before: the first chunk begins a line.
  std::uint64_t line_feed_before = std::uint64_t{1} << 63, k_or_line_feed_before = line_feed_before,
                a_before = 0;
  OpenLine open;
  const auto run = [&](std::size_t j, bool full) {
    return LineRun{j + 1 + static_cast<std::size_t>(open.line_feed_at),
                   static_cast<std::size_t>(answer - answers), full};
  };
  for (std::size_t j = from; j < size; j += kChunk) {
    if (answer >= last_room) return run(j, true);
    const std::size_t n = size - j < kChunk ? size - j : kChunk;
    // A chunk at either edge of the block is read from a copy, so that no
    // load leaves the block; a line feed stands before the block's first.
    unsigned char edge[1 + kChunk];
    const unsigned char* c = s + j;
    std::uint64_t past_block = 0;
    if (j == 0 || n < kChunk) {
      edge[0] = j == 0 ? '\n' : s[j - 1];
      std::memcpy(edge + 1, s + j, n);
      std::memset(edge + 1 + n, 0, kChunk - n);
      c = edge + 1;
      past_block = n < kChunk ? ~0ull << n : 0;
    }
    const ChunkBits bits = Classify<Lanes>(c);
    const std::uint64_t stops = bits.cr_or_sub | past_block;
    const std::uint64_t line_feed = bits.line_feed;
    const std::uint64_t k_or_line_feed = bits.k | line_feed;
    const std::uint64_t starts = line_feed << 1 | line_feed_before >> 63;
    const std::uint64_t kl_1 = k_or_line_feed << 1 | k_or_line_feed_before >> 63;
    const std::uint64_t kl_2 = k_or_line_feed << 2 | k_or_line_feed_before >> 62;
    const std::uint64_t a_1 = bits.a << 1 | a_before >> 63;
    // A line's first character breaks nothing, unless the line is "K"
    // alone: the tests cannot hold there, but at an empty line's line feed,
    // which is no character of it.
    const bool next_is_line_feed = n == kChunk && j + kChunk < size && s[j + kChunk] == '\n';
    const std::uint64_t line_feed_next = line_feed >> 1 | std::uint64_t{next_is_line_feed} << 63;
    const std::uint64_t offences = bits.same_as_before | (~bits.k & a_1) | ~(bits.k | kl_1 | kl_2) |
                                   (starts & bits.k & line_feed_next);
    // Each line's first offence, or its line feed when it has none: its
    // start adds a carry to the lanes that are neither, which runs through
    // them up to the first that is, and on into the next chunk.
    const std::uint64_t stoppers = offences | line_feed;
    std::uint64_t sum, carried;
    const bool over = __builtin_add_overflow(~stoppers, starts, &sum);
    const bool over_again = __builtin_add_overflow(sum, open.searching, &carried);
    open.searching = std::uint64_t{over} | std::uint64_t{over_again};
    const std::uint64_t firsts = carried & stoppers;
    // The lines that end here, each answered from its line feed and its
    // first: the open line's may have come in a chunk before, and this
    // chunk's firsts then begin with the next line's. Steps past the last
    // line write answers past them, which the count leaves out.
    const std::uint64_t ends = line_feed & ~stops & (stops - 1);
    if (ends != 0) {
      std::uint64_t left = ends;
      std::uint64_t firsts_left = firsts;
      // Unsigned, so that the answers of lines past 2 GiB still come right.
      auto before = static_cast<std::uint32_t>(open.line_feed_at);
      const auto step = [&](std::uint32_t* to) {
        const int end = Lanes::Lowest(left);
        const int first = Lanes::Lowest(firsts_left);
        *to = first != end ? static_cast<std::uint32_t>(first) - before : 0u;
        before = static_cast<std::uint32_t>(end);
        left = WithoutLowest(left);
        firsts_left = WithoutLowest(firsts_left);
      };
      {
        const int end = Lanes::Lowest(left);
        const int first = Lanes::Lowest(firsts_left);
        const std::uint32_t fresh = first != end ? static_cast<std::uint32_t>(first) - before : 0u;
        answer[0] = open.found_answer != 0 ? open.found_answer : fresh;
        firsts_left &= firsts_left - (open.found_answer == 0);
        before = static_cast<std::uint32_t>(end);
        left = WithoutLowest(left);
      }
      if (left != 0) {
#pragma GCC unroll 8
        for (int i = 1; i < kLinesAtOnce; ++i) step(answer + i);
        const int lines = Lanes::Count(ends);
        for (int i = kLinesAtOnce; i < lines; ++i) step(answer + i);
        answer += lines - 1;
      }
      answer += 1;
    }
    // What follows the last line feed is the open line's, and so is its
    // first, if it has come.
    const std::uint64_t ended = 0 - std::uint64_t{ends != 0};
    const int last = 63 - std::countl_zero(ends | 1);
    const std::uint64_t open_first = firsts & ~(~0ull >> (63 - last) & ended);
    open.line_feed_at ^= (open.line_feed_at ^ last) & static_cast<std::int64_t>(ended);
    const auto open_answer =
        static_cast<std::uint32_t>(Lanes::Lowest(open_first) - open.line_feed_at);
    const std::uint32_t has_first = AllIf(open_first != 0);
    open.found_answer = (open_answer & has_first) |
                        (open.found_answer & ~has_first & ~static_cast<std::uint32_t>(ended));
    if (stops != 0) return run(j, false);
    open.line_feed_at -= static_cast<std::int64_t>(kChunk);
    // Where lines obey the rule, or a long line's offence has come, the
    // chunks that follow may be answered from their line feeds alone.
    if ((firsts & ~line_feed) == 0) {
      const CalmRun calm = AnswerCalmChunks<Lanes>(s, j + kChunk, size, answer, last_room, open);
      const std::size_t next = calm.next;
      if (next != j + kChunk) {
        answer = calm.answer;
        open = calm.open;
        j = next - kChunk;
        const auto kl = [](unsigned char b) { return b == kK || b == '\n'; };
        line_feed_before = std::uint64_t{s[next - 1] == '\n'} << 63;
        k_or_line_feed_before =
            std::uint64_t{kl(s[next - 1])} << 63 | std::uint64_t{kl(s[next - 2])} << 62;
        a_before = std::uint64_t{s[next - 1] == kA} << 63;
        continue;
      }
    }
    line_feed_before = line_feed;
    k_or_line_feed_before = k_or_line_feed;
    a_before = bits.a;
  }
  // Every chunk was whole: the last ends the block.
  return run(size, false);
}
