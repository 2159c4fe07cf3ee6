#include "rule/err_word.h"

#include <wordcheck/err_word.h>

#include "rule/breaks.h"
#include "tests/words.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_literals;

struct Case {
  std::string word;
  std::int64_t expected;
};

// The rule's two forms as one interface offers them: the C++ overloads, or
// the C functions of the library.
struct Interface {
  const char* name;
  std::int64_t (*terminated)(const char*);
  std::int64_t (*counted)(std::string_view);
};

const Interface kInterfaces[] = {
    {"Cxx", [](const char* s) { return ErrWord(s); },
     [](std::string_view s) { return ErrWord(s); }},
    {"C", wordcheck_err_word,
     [](std::string_view s) { return wordcheck_err_word_n(s.data(), s.size()); }},
};

class Rule : public testing::TestWithParam<Interface> {
 protected:
  static std::int64_t Terminated(const char* s) { return GetParam().terminated(s); }
  static std::int64_t Counted(std::string_view s) { return GetParam().counted(s); }
};

void PrintTo(const Interface& interface, std::ostream* out) { *out << interface.name; }

INSTANTIATE_TEST_SUITE_P(Interfaces, Rule, testing::ValuesIn(kInterfaces),
                         [](const testing::TestParamInfo<Interface>& interface) {
                           return std::string(interface.param.name);
                         });

TEST_P(Rule, WordsWithoutNulGiveTheSameAnswerInBothForms) {
  const std::vector<Case> cases = {
      {"", 0},
      {"K", 1},
      {"A", 0},
      {"B", 0},
      {"k", 0},
      {"a", 0},
      {"KK", 2},
      {"AA", 2},
      {"AK", 0},
      {"AB", 2},
      {"Ak", 2},
      {"KA", 0},
      {"BA", 0},
      {"BC", 0},
      {"BCD", 3},
      {"KBC", 0},
      {"KBCD", 4},
      {"BKCD", 0},
      {"AAK", 2},
      {"KAB", 3},
      {"KAA", 3},
      {"kk", 2},
      {"kab", 3},
      {"AKBB", 4},
      {"KAKBCD", 6},
      {"KBCKDEKFG", 0},
      {Repeat("KA", 10), 0},
      {Repeat("KA", 10) + "B", 21},
      {Repeat("KA", 127) + "K", 0},
      {Repeat("KA", 127) + "B", 255},
      {"K K", 0},
      {"A K", 2},
      {"A\xCB", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("word: \"" + c.word + "\"");
    EXPECT_EQ(Terminated(c.word.c_str()), c.expected);
    EXPECT_EQ(Counted(std::string_view(c.word)), c.expected);
  }
}

TEST_P(Rule, NulEndsOnlyTheTerminatedWord) {
  struct NulCase {
    std::string characters;
    std::int64_t terminated;
    std::int64_t counted;
  };
  const std::vector<NulCase> cases = {
      {"\0"s, 0, 0},   {"K\0"s, 1, 0}, {"A\0"s, 0, 2},
      {"\0\0"s, 0, 2}, {"\0K"s, 0, 0}, {"KB\0CD"s, 0, 4},
  };
  for (const NulCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.characters));
    EXPECT_EQ(Terminated(c.characters.c_str()), c.terminated);
    EXPECT_EQ(Counted(std::string_view(c.characters)), c.counted);
  }
}

TEST_P(Rule, EveryShortWordMatchesTheDefinition) {
  const char alphabet[] = {'K', 'A', 'B', '\0'};
  std::string word;
  for (std::size_t length = 0; length <= 8; ++length) {
    std::size_t total = 1;
    for (std::size_t i = 0; i < length; ++i) total *= 4;
    word.assign(length, ' ');
    for (std::size_t n = 0; n < total; ++n) {
      for (std::size_t i = 0, rest = n; i < length; ++i, rest /= 4) {
        word[i] = alphabet[rest % 4];
      }
      const std::string_view counted(word);
      const std::string_view terminated(word.c_str());
      ASSERT_EQ(Counted(counted), ErrWordByDefinition(counted)) << testing::PrintToString(word);
      ASSERT_EQ(Terminated(word.c_str()), ErrWordByDefinition(terminated))
          << testing::PrintToString(word);
    }
  }
}

// The 16-lane tests against the one-character tests, over every triple of
// "K", "A", another character and NUL, each triple in every lane.
TEST(Breaks, VectorTestsEqualTheCharacterTests) {
#if WORDCHECK_SSE2
  const unsigned char alphabet[] = {'K', 'A', 'B', '\0'};
  for (const unsigned char c : alphabet) {
    for (const unsigned char p : alphabet) {
      for (const unsigned char q : alphabet) {
        const bool expected = rule::Breaks(c, p, q);
        for (int lane = 0; lane < 16; ++lane) {
          alignas(16) unsigned char cs[16], ps[16], qs[16];
          std::memset(cs, 'K', 16);
          std::memset(ps, 'A', 16);
          std::memset(qs, 'B', 16);  // "K" after "A": no lane else breaks
          cs[lane] = c;
          ps[lane] = p;
          qs[lane] = q;
          const auto load = [](const unsigned char* lanes) {
            return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
          };
          const int mask = _mm_movemask_epi8(rule::Breaks(load(cs), load(ps), load(qs)));
          ASSERT_EQ(mask, expected ? 1 << lane : 0)
              << "c " << +c << " p " << +p << " q " << +q << " lane " << lane;
        }
      }
    }
  }
#else
  GTEST_SKIP() << "built without vector code";
#endif
}

// A word at the very end of a readable page that is followed by an
// unreadable one: with its terminator, or without one for the counted form.
class GuardedWord {
 public:
  enum class Ending { kTerminated, kCounted };

  GuardedWord() = default;
  ~GuardedWord() {
    if (base_ != nullptr) munmap(base_, size_);
  }
  GuardedWord(const GuardedWord&) = delete;
  GuardedWord& operator=(const GuardedWord&) = delete;

  // Fails fatally, writing nothing, when the pages cannot be had: call it
  // inside ASSERT_NO_FATAL_FAILURE.
  void Place(std::string_view word, Ending ending) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t size = ((word.size() + 1) / page + 2) * page;
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED) << std::strerror(errno);
    base_ = static_cast<char*>(map);
    size_ = size;
    ASSERT_EQ(mprotect(base_ + size_ - page, page, PROT_NONE), 0) << std::strerror(errno);
    const bool terminated = ending == Ending::kTerminated;
    word_ = base_ + size_ - page - word.size() - (terminated ? 1 : 0);
    std::memcpy(word_, word.data(), word.size());
    if (terminated) word_[word.size()] = '\0';
    size_of_word_ = word.size();
  }
  const char* c_str() const { return word_; }
  std::string_view view() const { return {word_, size_of_word_}; }

 private:
  char* base_ = nullptr;
  char* word_ = nullptr;
  std::size_t size_ = 0;
  std::size_t size_of_word_ = 0;
};

// A word of `length` characters drawn from `alphabet` that obeys the rule.
std::string RandomObeyingWord(std::size_t length, std::string_view alphabet, unsigned seed) {
  std::mt19937 random(seed);
  std::string word;
  while (word.size() < length) {
    const char c = alphabet[random() % alphabet.size()];
    word += c;
    if (ErrWordByDefinition(word) != 0 && word.size() > 1) word.pop_back();
  }
  return word;
}

// Long enough for several of the blocks the scan works in, with words of
// every kind of character: NUL ends only the terminated word.
std::vector<std::string> ObeyingWords() {
  return {RandomObeyingWord(300, "KABC\xCB", 1), RandomObeyingWord(300, "KAB\0"s, 2),
          Repeat("KA", 150)};
}

TEST_P(Rule, BothFormsStayInsideTheWord) {
  for (const std::string& word : ObeyingWords()) {
    const std::string_view terminated(word.c_str());
    for (std::size_t length = 0; length <= terminated.size(); ++length) {
      for (const char last : {'\0', 'K', 'B'}) {
        std::string w(terminated.substr(0, length));
        if (last != '\0' && length > 0) w.back() = last;
        GuardedWord guarded;
        ASSERT_NO_FATAL_FAILURE(guarded.Place(w, GuardedWord::Ending::kTerminated));
        ASSERT_EQ(Terminated(guarded.c_str()), ErrWordByDefinition(w)) << testing::PrintToString(w);
        GuardedWord counted;
        ASSERT_NO_FATAL_FAILURE(counted.Place(w, GuardedWord::Ending::kCounted));
        ASSERT_EQ(Counted(counted.view()), ErrWordByDefinition(w)) << testing::PrintToString(w);
      }
    }
  }
}

// Every length, so that words end at every point of a block, and every
// character at every position, so that each kind of offence stands at every
// point of the first blocks; both at every alignment of the first character.
TEST_P(Rule, EveryOffenceInShortAndLongWordsIsFoundAtEveryAlignment) {
  const std::string replacements = "KABC\0\xCB"s;
  std::vector<char> storage(512);
  for (const std::string& word : ObeyingWords()) {
    for (std::size_t alignment = 0; alignment < 64; ++alignment) {
      char* at = storage.data() + alignment;
      const auto check = [&](const std::string& w) {
        std::memcpy(at, w.data(), w.size());
        at[w.size()] = '\0';
        const std::string_view counted(at, w.size());
        ASSERT_EQ(Counted(counted), ErrWordByDefinition(counted))
            << testing::PrintToString(w) << " at alignment " << alignment;
        ASSERT_EQ(Terminated(at), ErrWordByDefinition(std::string_view(at)))
            << testing::PrintToString(w) << " at alignment " << alignment;
      };
      // Offences are planted in the whole word and in its prefixes up to
      // twice the size of a short word's one vector.
      for (std::size_t length = 0; length <= word.size(); ++length) {
        const std::string prefix = word.substr(0, length);
        check(prefix);
        if (length > 32 && length < word.size()) continue;
        for (std::size_t position = 0; position < length; ++position) {
          for (const char c : replacements) {
            std::string w = prefix;
            w[position] = c;
            check(w);
          }
        }
      }
    }
  }
}

// A word longer than 2^31 characters, made of one small block of "KA" pairs
// mapped side by side many times, that breaks at its last character.
TEST_P(Rule, PositionsBeyondThirtyTwoBitsAreExact) {
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  constexpr std::size_t kBlocks = 2048;
  const std::size_t pairs_bytes = kBlock * kBlocks;

  const int pairs = memfd_create("pairs", 0);
  const int tail = memfd_create("tail", 0);
  ASSERT_GE(pairs, 0);
  ASSERT_GE(tail, 0);
  ASSERT_EQ(ftruncate(pairs, kBlock), 0);
  ASSERT_EQ(ftruncate(tail, kBlock), 0);
  const std::string block = Repeat("KA", kBlock / 2);
  ASSERT_EQ(pwrite(pairs, block.data(), kBlock, 0), static_cast<ssize_t>(kBlock));
  ASSERT_EQ(pwrite(tail, "B\0", 2, 0), 2);

  void* reserved = mmap(nullptr, pairs_bytes + kBlock, PROT_NONE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(reserved, MAP_FAILED);
  char* word = static_cast<char*>(reserved);
  for (std::size_t b = 0; b <= kBlocks; ++b) {
    void* at = mmap(word + b * kBlock, kBlock, PROT_READ, MAP_SHARED | MAP_FIXED,
                    b < kBlocks ? pairs : tail, 0);
    ASSERT_EQ(at, word + b * kBlock);
  }

  const std::int64_t expected = static_cast<std::int64_t>(pairs_bytes) + 1;
  ASSERT_GT(expected, std::int64_t{INT32_MAX});
  EXPECT_EQ(Counted(std::string_view(word, pairs_bytes + 1)), expected);
  EXPECT_EQ(Terminated(word), expected);
  EXPECT_EQ(Counted(std::string_view(word, pairs_bytes)), 0);

  munmap(reserved, pairs_bytes + kBlock);
  close(pairs);
  close(tail);
}

// The form that may read past the word's end, against the counted form:
// every short word, and words of every length up to 40, each followed by
// characters of every kind, which must take no part.
TEST(ErrWordReadingAhead, WhatFollowsTheWordTakesNoPart) {
  const std::string alphabet = "KAB\0"s;
  std::vector<std::string> words;
  for (std::size_t length = 0; length <= 7; ++length) {
    std::size_t total = 1;
    for (std::size_t i = 0; i < length; ++i) total *= 4;
    for (std::size_t n = 0; n < total; ++n) {
      std::string word(length, ' ');
      for (std::size_t i = 0, rest = n; i < length; ++i, rest /= 4) word[i] = alphabet[rest % 4];
      words.push_back(word);
    }
  }
  const std::string obeying = RandomObeyingWord(40, "KABC\xCB", 3);
  for (std::size_t length = 8; length <= obeying.size(); ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const char c : alphabet) {
        std::string word = obeying.substr(0, length);
        word[at] = c;
        words.push_back(word);
      }
    }
  }
  for (const std::string& word : words) {
    for (const char after : "KAB\0\xCB"s) {
      std::string block = word + std::string(kReadAhead, after);
      ASSERT_EQ(ErrWordReadingAhead(std::string_view(block).substr(0, word.size())), ErrWord(word))
          << testing::PrintToString(word) << " before " << +after;
    }
  }
}

// The form that goes on from where the last piece left off, against the
// counted form of everything taken so far, after every piece of `word` cut
// at the positions `cuts` (ascending); an empty piece follows every cut.
void CheckPieces(std::string_view word, const std::vector<std::size_t>& cuts) {
  ErrWordState state;
  std::size_t from = 0;
  const auto take = [&](std::size_t to) {
    const std::int64_t answer = ErrWord(state, word.substr(from, to - from));
    from = to;
    ASSERT_EQ(answer, ErrWord(word.substr(0, to)))
        << testing::PrintToString(std::string(word)) << " up to " << to << " of cuts "
        << testing::PrintToString(cuts);
    ASSERT_EQ(ErrWord(state, {}), answer);
  };
  for (const std::size_t cut : cuts) ASSERT_NO_FATAL_FAILURE(take(cut));
  ASSERT_NO_FATAL_FAILURE(take(word.size()));
}

TEST(ErrWordGoingOn, EveryShortWordCutEveryWayGivesTheCountedAnswers) {
  const char alphabet[] = {'K', 'A', 'B', '\0'};
  std::string word;
  for (std::size_t length = 0; length <= 6; ++length) {
    std::size_t total = 1;
    for (std::size_t i = 0; i < length; ++i) total *= 4;
    word.assign(length, ' ');
    for (std::size_t n = 0; n < total; ++n) {
      for (std::size_t i = 0, rest = n; i < length; ++i, rest /= 4) word[i] = alphabet[rest % 4];
      // Each bit of `mask` cuts the word before one of its characters.
      for (std::size_t mask = 0; mask < (std::size_t{1} << length); ++mask) {
        std::vector<std::size_t> cuts;
        for (std::size_t i = 0; i < length; ++i) {
          if (mask >> i & 1) cuts.push_back(i);
        }
        ASSERT_NO_FATAL_FAILURE(CheckPieces(word, cuts));
      }
    }
  }
}

// Words of several 64-character blocks, whole and with an offence planted
// near each block's edges, cut once at every point and twice around them;
// each piece ends where an unreadable page begins.
TEST(ErrWordGoingOn, LongWordsCutAnywhereGiveTheCountedAnswers) {
  std::vector<std::string> words;
  for (const std::string& word : ObeyingWords()) {
    words.push_back(word);
    for (const std::size_t at : {0u, 1u, 2u, 63u, 64u, 65u, 66u, 67u, 130u, 200u, 299u}) {
      for (const char c : {'B', 'K', 'A'}) {
        std::string w = word;
        w[at] = c;
        words.push_back(w);
      }
    }
  }
  for (const std::string& word : words) {
    for (std::size_t cut = 0; cut <= word.size(); ++cut) {
      ASSERT_NO_FATAL_FAILURE(CheckPieces(word, {cut}));
      ErrWordState state;
      GuardedWord head, tail;
      ASSERT_NO_FATAL_FAILURE(
          head.Place(std::string_view(word).substr(0, cut), GuardedWord::Ending::kCounted));
      ASSERT_NO_FATAL_FAILURE(
          tail.Place(std::string_view(word).substr(cut), GuardedWord::Ending::kCounted));
      ErrWord(state, head.view());
      ASSERT_EQ(ErrWord(state, tail.view()), ErrWord(word)) << "cut at " << cut;
    }
    for (std::size_t first = 60; first <= 70; ++first) {
      for (std::size_t second = first; second <= 140; ++second) {
        ASSERT_NO_FATAL_FAILURE(CheckPieces(word, {first, second}));
      }
    }
  }
}

TEST(ErrWordGoingOn, PiecesAfterAnOffenceAreNotRead) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* unreadable = mmap(nullptr, page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(unreadable, MAP_FAILED) << std::strerror(errno);
  ErrWordState state;
  ASSERT_EQ(ErrWord(state, "KA"), 0);
  ASSERT_EQ(ErrWord(state, "A"), 3);
  EXPECT_EQ(ErrWord(state, std::string_view(static_cast<const char*>(unreadable), page)), 3);
  munmap(unreadable, page);
}

// 2^32 characters and more, in pieces of 64 KiB, on 32-bit builds too.
TEST(ErrWordGoingOn, PositionsBeyondThirtyTwoBitsAreExact) {
  const std::string piece = Repeat("KA", std::size_t{1} << 15);
  constexpr std::uint64_t kPieces = (std::uint64_t{1} << 32) / (1 << 16) + 1;
  ErrWordState state;
  std::int64_t answer = 0;
  for (std::uint64_t i = 0; i < kPieces; ++i) answer |= ErrWord(state, piece);
  ASSERT_EQ(answer, 0);
  const auto taken = static_cast<std::int64_t>(kPieces * piece.size());
  ASSERT_GT(taken, std::int64_t{UINT32_MAX});
  EXPECT_EQ(ErrWord(state, "B"), taken + 1);
}

}  // namespace
