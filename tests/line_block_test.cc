#include "rule/line_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/words.h"

// Found by the test's messages, next to the run it prints.
void PrintTo(const LinesRun& run, std::ostream* out) {
  *out << "answers " << testing::PrintToString(run.answers) << " to " << run.end;
}

namespace {

using namespace std::string_literals;

// Every form this processor runs.
std::vector<rule::LineForm> FormsHere() {
  std::vector<rule::LineForm> forms;
  for (const rule::LineForm& form : rule::LineForms()) {
    if (form.runs_here) forms.push_back(form);
  }
  return forms;
}

// One run of `form` with room for every line.
LinesRun RunOf(const rule::LineForm& form, std::string_view block, std::size_t from) {
  std::vector<std::uint32_t> answers(block.size() + 65);
  const rule::LineRun run =
      form.check(block.data(), from, block.size(), answers.data(), answers.size());
  EXPECT_FALSE(run.full);
  answers.resize(run.count);
  return {answers, run.end};
}

// The portable form first, then one for each vector unit of the
// architecture, unless the build leaves vector code out; the chosen one is
// among those the processor runs.
TEST(LineForms, TheBuildHasAFormForEachUnitOfItsArchitecture) {
  std::vector<std::string> names;
  bool chosen_runs_here = false;
  for (const rule::LineForm& form : rule::LineForms()) {
    names.push_back(form.name);
    chosen_runs_here |= form.runs_here && &form == &rule::ChosenLineForm();
  }
  std::vector<std::string> expected = {"portable"};
#if !defined(WORDCHECK_SCALAR_ONLY) && defined(__x86_64__)
  expected.insert(expected.end(), {"SSE2", "AVX2"});
#elif !defined(WORDCHECK_SCALAR_ONLY) && defined(__aarch64__)
  expected.push_back("NEON");
#endif
  EXPECT_EQ(names, expected);
  EXPECT_TRUE(chosen_runs_here);
}

// Every input of up to six bytes over the bytes that matter, placed after
// lines that fill the block to it: once ending the block, once followed by
// a line feed and a long line. Those of up to four bytes start at every
// offset of a 64-byte stretch; the longer ones, of which there are many
// more, at each offset from which a 64-byte edge falls inside them or
// right after them.
TEST(LineForms, EveryShortInputAtEveryOffsetMatchesTheStatement) {
  const std::string alphabet = "KAB\r\n\x1a\0\xcb"s;
  const std::string tail = "\n" + Repeat("KB", 60) + "\n";
  std::vector<std::string> fillers;
  std::vector<std::vector<std::uint32_t>> filler_answers;
  for (std::size_t offset = 64; offset < 128; ++offset) {
    std::string filler = Repeat("KAB\nAK\n", 20).substr(0, offset - 1) + "\n";
    filler_answers.push_back(RunByDefinition(filler, 0).answers);
    fillers.push_back(std::move(filler));
  }
  std::vector<std::uint32_t> answers(256);
  std::string input, block;
  for (const rule::LineForm& form : FormsHere()) {
    SCOPED_TRACE(form.name);
    for (std::size_t size = 0; size <= 6; ++size) {
      std::vector<std::size_t> digits(size, 0);
      for (;;) {
        input.clear();
        for (const std::size_t d : digits) input += alphabet[d];
        for (const std::string& after : {""s, tail}) {
          const LinesRun expected = RunByDefinition(input + after, 0);
          for (std::size_t f = 0; f < fillers.size(); ++f) {
            if (size > 4 && f > 2 && f < fillers.size() - size) continue;
            block = fillers[f];
            block += input;
            block += after;
            const rule::LineRun run =
                form.check(block.data(), 0, block.size(), answers.data(), answers.size());
            const std::vector<std::uint32_t>& before = filler_answers[f];
            const bool same =
                !run.full && run.end == fillers[f].size() + expected.end &&
                run.count == before.size() + expected.answers.size() &&
                std::equal(before.begin(), before.end(), answers.begin()) &&
                std::equal(expected.answers.begin(), expected.answers.end(),
                           answers.begin() + static_cast<std::ptrdiff_t>(before.size()));
            ASSERT_TRUE(same) << testing::PrintToString(block);
          }
        }
        std::size_t i = 0;
        while (i < size && ++digits[i] == alphabet.size()) digits[i++] = 0;
        if (i == size) break;
      }
    }
  }
}

// The runs of `form` on `block` from a random line's start match the
// statement: with room for every line, and with room for 65 + a few
// answers at a time, where a run answers the lines in order up to where it
// stops and the next run goes on from there.
void ExpectRunsMatchTheStatement(const rule::LineForm& form, const std::string& block,
                                 std::mt19937& random) {
  const std::size_t size = block.size();
  std::size_t from = random() % (size + 1);
  from = from == 0 ? 0 : block.find('\n', from - 1) + 1;
  if (from == 0 && !block.empty() && block[0] != '\n' && random() % 2) from = 0;
  if (from > size) from = size;
  const LinesRun expected = RunByDefinition(block, from);
  ASSERT_EQ(RunOf(form, block, from), expected) << testing::PrintToString(block);
  LinesRun pieces{{}, from};
  std::vector<std::uint32_t> answers(65 + random() % 8);
  for (;;) {
    const rule::LineRun run =
        form.check(block.data(), pieces.end, block.size(), answers.data(), answers.size());
    pieces.answers.insert(pieces.answers.end(), answers.begin(),
                          answers.begin() + static_cast<std::ptrdiff_t>(run.count));
    pieces.end = run.end;
    if (!run.full) break;
  }
  ASSERT_EQ(pieces, expected) << testing::PrintToString(block);
}

// Long random blocks, mostly K, A, B and line feeds.
TEST(LineForms, LongRandomBlocksMatchTheStatement) {
  std::mt19937 random(32);
  const std::string common = "KAB\n";
  const std::string rare = "\r\x1a\0\xcb"s;
  for (const rule::LineForm& form : FormsHere()) {
    SCOPED_TRACE(form.name);
    for (int round = 0; round < 300; ++round) {
      std::string block;
      const std::size_t size = random() % 5000;
      const std::size_t line_length = 1 + random() % 200;
      for (std::size_t i = 0; i < size; ++i) {
        const std::size_t pick = random() % (line_length + 40);
        block += pick < line_length        ? common[random() % 3]
                 : pick < line_length + 39 ? '\n'
                                           : rare[random() % rare.size()];
      }
      ExpectRunsMatchTheStatement(form, block, random);
    }
  }
}

// A line of `length` characters that obeys the rule.
std::string ObeyingLine(std::size_t length, std::mt19937& random) {
  std::string line;
  for (std::size_t i = 0; i < length; ++i) {
    const char p = i > 0 ? line[i - 1] : 'K', q = i > 1 ? line[i - 2] : 'K';
    line += p == 'A' || (p != 'K' && q != 'K') ? 'K'
            : p == 'K'                         ? "AB"[random() % 2]
                                               : "KA"[random() % 2];
  }
  return line;
}

// Blocks of lines that mostly obey the rule, where whole chunks hold no
// offence, short, long, and longer than a few chunks: now and then a line
// breaks the rule at a random place, is "K" alone, or holds a CR or a SUB.
TEST(LineForms, MostlyObeyingLinesMatchTheStatement) {
  std::mt19937 random(33);
  const std::size_t longest[] = {20, 300, 1000};
  for (const rule::LineForm& form : FormsHere()) {
    SCOPED_TRACE(form.name);
    for (int round = 0; round < 300; ++round) {
      std::string block;
      const std::size_t size = random() % 8000;
      const std::size_t longest_here = longest[random() % 3];
      while (block.size() < size) {
        std::string line = ObeyingLine(random() % longest_here, random);
        const std::size_t pick = random() % 100;
        if (pick < 8 && !line.empty()) {
          line[random() % line.size()] = "KAB"[random() % 3];
        } else if (pick < 10) {
          line = "K";
        } else if (pick == 10) {
          line.insert(random() % (line.size() + 1), 1, "\r\x1a"[random() % 2]);
        }
        block += line + "\n";
      }
      ExpectRunsMatchTheStatement(form, block, random);
    }
  }
}

// How far a form passes over the start of a block in a line that goes on
// from before it, by the plain statement: the chunks of 64 before the
// first that holds a line feed, a CR or a SUB or, while the line seeks its
// first offence, a character that breaks the rule after the two before it.
std::size_t QuietByDefinition(std::string_view block, unsigned char before_last, unsigned char last,
                              bool seeks) {
  std::string line;
  line += static_cast<char>(before_last);
  line += static_cast<char>(last);
  std::size_t quiet = 0;
  for (std::size_t i = 0; i < block.size(); ++i) {
    const char c = block[i];
    const bool stop = c == '\n' || c == '\r' || c == '\x1a';
    const char p = line[line.size() - 1], q = line[line.size() - 2];
    const bool breaks = c == p || (c != 'K' && (p == 'A' || (p != 'K' && q != 'K')));
    if (stop || (seeks && breaks)) break;
    line += c;
    if ((i + 1) % 64 == 0) quiet = i + 1;
  }
  return quiet;
}

// Blocks of a long line, mostly obeying the rule, after every pair of
// characters before them, seeking or not: now and then a byte that breaks
// the rule or ends the line.
TEST(LineForms, APassOverALineGoingOnMatchesTheStatement) {
  std::mt19937 random(34);
  const std::string before = "KAB\0\xcb"s;
  const std::string rare = "KAB\n\r\x1a"s;
  for (const rule::LineForm& form : FormsHere()) {
    SCOPED_TRACE(form.name);
    for (int round = 0; round < 2000; ++round) {
      const auto before_last = static_cast<unsigned char>(before[random() % before.size()]);
      const auto last = static_cast<unsigned char>(before[random() % before.size()]);
      const bool seeks = random() % 2;
      std::string block = ObeyingLine(random() % 600, random);
      if (!block.empty() && random() % 2) block[random() % block.size()] = rare[random() % 6];
      ASSERT_EQ(form.pass_quiet(block.data(), block.size(), before_last, last, seeks),
                QuietByDefinition(block, before_last, last, seeks))
          << testing::PrintToString(block) << " after " << int{before_last} << ", " << int{last}
          << (seeks ? ", seeking" : "");
    }
  }
}

}  // namespace
