// Throughput of the forms of ErrWord beside memchr and strlen over the same
// bytes, and the ratios of their times.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "rule/err_word.h"

namespace {

// Times the forms of ErrWord, memchr and strlen over the same words with Google Benchmark, then
// prints how many times as long each form took as its yardstick. main builds all the words first,
// since the registered lambdas hold bare pointers into their texts, and then registers five
// benchmarks a word. The reporter stores mean times in `seconds` as runs finish, and the closing
// table looks them up there by the same "form/word" names, so it has to come after
// RunSpecifiedBenchmarks.
struct Word {
  std::string name;
  std::string text;  // a std::string keeps its terminator after the word
};

// K on the even indexes and A on the odd ones: size 5 gives KAKAK. An A is followed by nothing but
// K, and no two neighbours are equal.
std::string Obeying(std::size_t size) {
  std::string s(size, 'A');
  for (std::size_t i = 0; i < size; i += 2) s[i] = 'K';
  return s;
}

std::string BreakingAtTheEnd(std::size_t size) {
  std::string s = Obeying(size);
  s[size - 1] = 'B';
  return s;
}

// Whole units, rounded down: 65536 gives "64KiB", and one and a half MiB would give "1MiB".
std::string SizeName(std::size_t size) {
  return size >= (1 << 20) ? std::to_string(size >> 20) + "MiB"
                           : std::to_string(size >> 10) + "KiB";
}

// Mean wall time of one iteration, by benchmark name.
std::map<std::string, double> seconds;

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Keeps the division from a zero count; a name reported again overwrites its earlier time.
      if (run.iterations > 0) {
        seconds[run.benchmark_name()] =
            run.real_accumulated_time / static_cast<double>(run.iterations);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

void Set(benchmark::State& state, std::size_t size) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::vector<Word> words;
  constexpr std::size_t kTargetSize = std::size_t{64} << 20;
  std::vector<std::size_t> sizes = {std::size_t{64} << 10, kTargetSize};
  for (const std::size_t size : sizes) {
    words.push_back({"obeys/" + SizeName(size), Obeying(size)});
    words.push_back({"breaks-at-end/" + SizeName(size), BreakingAtTheEnd(size)});
  }
  for (const Word& word : words) {
    const char* data = word.text.c_str();
    const std::size_t size = word.text.size();
    benchmark::RegisterBenchmark(("memchr/" + word.name).c_str(), [=](benchmark::State& state) {
      // Z is in none of the words, so memchr has to go through all `size` bytes.
      for (auto _ : state) benchmark::DoNotOptimize(std::memchr(data, 'Z', size));
      Set(state, size);
    });
    benchmark::RegisterBenchmark(("strlen/" + word.name).c_str(), [=](benchmark::State& state) {
      for (auto _ : state) benchmark::DoNotOptimize(std::strlen(data));
      Set(state, size);
    });
    benchmark::RegisterBenchmark(("counted/" + word.name).c_str(), [=](benchmark::State& state) {
      for (auto _ : state) benchmark::DoNotOptimize(ErrWord(std::string_view(data, size)));
      Set(state, size);
    });
    // The word in pieces of a filter's read size, through the form that
    // goes on from piece to piece.
    benchmark::RegisterBenchmark(("going-on/" + word.name).c_str(), [=](benchmark::State& state) {
      constexpr std::size_t kPiece = 64 << 10;
      for (auto _ : state) {
        // A fresh state for each pass, or the first piece would go on from the previous pass's
        // word.
        ErrWordState so_far;
        std::int64_t answer = 0;
        // The 64 MiB words make 1024 pieces, the 64 KiB ones a single piece.
        for (std::size_t at = 0; at < size; at += kPiece) {
          answer = ErrWord(so_far, std::string_view(data + at, std::min(kPiece, size - at)));
        }
        benchmark::DoNotOptimize(answer);
      }
      Set(state, size);
    });
    benchmark::RegisterBenchmark(("terminated/" + word.name).c_str(), [=](benchmark::State& state) {
      for (auto _ : state) benchmark::DoNotOptimize(ErrWord(data));
      Set(state, size);
    });
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-34s %8s %10s %8s\n", "time ratio", "of", "measured", "target");
  for (const Word& word : words) {
    const struct {
      const char* form;
      const char* yardstick;
      double target;
    } pairs[] = {
        {"counted", "memchr", 3}, {"terminated", "strlen", 12}, {"going-on", "counted", 1.1}};
    for (const auto& pair : pairs) {
      const auto form = seconds.find(std::string(pair.form) + "/" + word.name);
      const auto yardstick = seconds.find(std::string(pair.yardstick) + "/" + word.name);
      // A benchmark filter on the command line can leave either time out; the row is then skipped.
      if (form == seconds.end() || yardstick == seconds.end()) continue;
      // The targets are for words far larger than the caches.
      char bound[16];
      std::snprintf(bound, sizeof bound, "<= %g", pair.target);
      // The 64 KiB words show "-"; for the larger ones the bound is printed but not enforced, and
      // the exit status stays 0.
      const std::string target = word.text.size() >= kTargetSize ? bound : "-";
      std::printf("%-34s %8s %10.2f %8s\n", (std::string(pair.form) + "/" + word.name).c_str(),
                  pair.yardstick, form->second / yardstick->second, target.c_str());
    }
  }
  benchmark::Shutdown();
  return 0;
}
