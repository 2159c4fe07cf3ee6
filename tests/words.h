#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline std::string Repeat(std::string_view unit, std::size_t times) {
  std::string s;
  s.reserve(unit.size() * times);
  for (std::size_t i = 0; i < times; ++i) s += unit;
  return s;
}

// linecheck's reads, as its manual gives them: 128 bytes, or whole blocks
// of 128 bytes at once.
inline constexpr std::size_t kLinecheckReadSize = 128;

// 127 characters that obey the rule and end with "A": whatever follows them
// lands at the 128-byte boundary of linecheck's reads.
inline const std::string kFirstRead = "B" + Repeat("KA", kLinecheckReadSize / 2 - 1);

// The rule as its definition states it, apart from how the programs check
// it: the first position at which a pair or a triple of characters ending
// there breaks it.
inline std::int64_t ErrWordByDefinition(std::string_view w) {
  if (w.size() == 1) return w[0] == 'K' ? 1 : 0;
  for (std::size_t j = 1; j < w.size(); ++j) {
    const bool pair_breaks = w[j] == w[j - 1] || (w[j - 1] == 'A' && w[j] != 'K');
    const bool triple_breaks = j >= 2 && w[j] != 'K' && w[j - 1] != 'K' && w[j - 2] != 'K';
    if (pair_breaks || triple_breaks) return static_cast<std::int64_t>(j) + 1;
  }
  return 0;
}

// The first word as wordcheck's manual states it: its leading white space
// (space, tab, LF, VT, FF and CR) skipped, up to the next white-space byte
// or the end of the bytes. `end` is where it ends among them, and `ended`
// says whether white space ended it.
struct FirstWordByDefinition {
  std::string_view word;
  std::size_t end = 0;
  bool ended = false;
};
inline FirstWordByDefinition WordByDefinition(std::string_view in) {
  const auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  std::size_t start = 0;
  while (start < in.size() && blank(in[start])) ++start;
  std::size_t end = start;
  while (end < in.size() && !blank(in[end])) ++end;
  return {in.substr(start, end - start), end, end < in.size()};
}

// The first line as linecheck's manual states it: up to the first LF,
// CR LF or SUB, its lone CRs dropped. `ended` says whether one of those
// ended it; a CR that closes the bytes might still be half of a CR LF.
struct FirstLineByDefinition {
  std::string line;
  bool ended = false;
};
inline FirstLineByDefinition LineByDefinition(std::string_view in) {
  FirstLineByDefinition first;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '\n' || c == '\x1a' || (c == '\r' && i + 1 < in.size() && in[i + 1] == '\n')) {
      first.ended = true;
      return first;
    }
    if (c != '\r') first.line += c;
  }
  return first;
}

// Every line that linecheck-each answers, as its manual states them: SUB
// ends the input; each line up to an LF is framed as linecheck frames its
// first line; the last line, which no LF ended, counts only when a byte of
// it reaches the word.
inline std::vector<std::string> EveryLineByDefinition(std::string_view in) {
  std::vector<std::string> lines;
  in = in.substr(0, in.find('\x1a'));
  while (!in.empty()) {
    const std::size_t lf = in.find('\n');
    const std::string_view piece = in.substr(0, lf == std::string_view::npos ? in.size() : lf + 1);
    const FirstLineByDefinition line = LineByDefinition(piece);
    if (line.ended || !line.line.empty()) lines.push_back(line.line);
    in.remove_prefix(piece.size());
  }
  return lines;
}

// What a form of rule/line_block.h must give for the lines of `block` from
// `from`, by the plain statement: each line that a line feed ends, until
// one that none ends or that holds a CR or a SUB; and where that one
// begins.
struct LinesRun {
  std::vector<std::uint32_t> answers;
  std::size_t end = 0;
  bool operator==(const LinesRun&) const = default;
};
inline LinesRun RunByDefinition(std::string_view block, std::size_t from) {
  LinesRun run{{}, from};
  for (;;) {
    const std::size_t line_feed = block.find('\n', run.end);
    if (line_feed == std::string_view::npos) return run;
    const std::string_view line = block.substr(run.end, line_feed - run.end);
    if (line.find_first_of(std::string_view("\r\x1a")) != std::string_view::npos) return run;
    run.answers.push_back(static_cast<std::uint32_t>(ErrWordByDefinition(line)));
    run.end = line_feed + 1;
  }
}
