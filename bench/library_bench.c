// Words checked per second through the library it is linked with (LINKED_AS
// names it: the shared library, or the static one, whose single object
// keeps the public functions alone global), on a million words of 3 to 16
// characters already in memory, each with its length, beside a
// sample of the same words checked one wordcheck process a word. Both kinds
// of words: ones that obey the rule, each scanned to its end, and random
// ones over K, A and B.
//
//   library_bench [--words N] [--sample N] [--rounds N] [--bin FOLDER]

#define _GNU_SOURCE
#include <errno.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <wordcheck/err_word.h>

#include "bench/this_folder.h"

extern char** environ;

enum { kShortest = 3, kLongest = 16, kPathSize = 4096 };

struct Word {
  const char* s;
  size_t n;
};

static void Die(const char* what) {
  fprintf(stderr, "library_bench: %s: %s\n", what, strerror(errno));
  exit(1);
}

static uint64_t random_state = 0x9E3779B97F4A7C15u;

static uint64_t Random(void) {  // xorshift64
  random_state ^= random_state << 13;
  random_state ^= random_state >> 7;
  random_state ^= random_state << 17;
  return random_state;
}

// The characters that may follow `p` (with `q` before it) in a word that
// obeys the rule: after A only K; after two characters other than K only K.
static char NextObeying(char p, char q) {
  if (p == 'A' || (p != 'K' && q != 'K')) return 'K';
  if (p == 'K') return "AB"[Random() % 2];
  return Random() % 2 == 0 ? 'K' : 'A';
}

// `count` words in one block, each followed by a NUL.
static struct Word* MakeWords(size_t count, int obeying) {
  struct Word* words = malloc(count * sizeof *words);
  char* text = malloc(count * (kLongest + 1));
  if (words == NULL || text == NULL) Die("memory");
  for (size_t w = 0; w < count; ++w) {
    const size_t n = kShortest + (size_t)(Random() % (kLongest - kShortest + 1));
    for (size_t i = 0; i < n; ++i) {
      text[i] = obeying ? NextObeying(i > 0 ? text[i - 1] : 'K', i > 1 ? text[i - 2] : 'K')
                        : "KAB"[Random() % 3];
    }
    if (obeying && wordcheck_err_word_n(text, n) != 0) {
      fprintf(stderr, "library_bench: a word meant to obey breaks the rule\n");
      exit(1);
    }
    text[n] = '\0';
    words[w] = (struct Word){text, n};
    text += n + 1;
  }
  return words;
}

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static volatile int64_t sink;

// The best of `rounds` passes over all words, in words a second.
static double LibraryRate(const struct Word* words, size_t count, int rounds, int counted) {
  double best = 0;
  for (int r = 0; r < rounds; ++r) {
    int64_t sum = 0;
    const double start = Now();
    if (counted) {
      for (size_t w = 0; w < count; ++w) sum += wordcheck_err_word_n(words[w].s, words[w].n);
    } else {
      for (size_t w = 0; w < count; ++w) sum += wordcheck_err_word(words[w].s);
    }
    const double rate = (double)count / (Now() - start);
    sink = sum;
    if (rate > best) best = rate;
  }
  return best;
}

// Runs wordcheck on each of the first `sample` words, through pipes, checks
// its answer against the library's, and gives words a second.
static double ProcessRate(const char* program, const struct Word* words, size_t sample) {
  const double start = Now();
  for (size_t w = 0; w < sample; ++w) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) Die("pipe");
    // The word and its line end fit in the pipe before the program starts.
    if (write(in[1], words[w].s, words[w].n) != (ssize_t)words[w].n || write(in[1], "\n", 1) != 1) {
      Die("writing a word");
    }
    close(in[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    char* argv[] = {(char*)program, NULL};
    pid_t pid;
    errno = posix_spawn(&pid, program, &actions, NULL, argv, environ);
    if (errno != 0) Die(program);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    char answer[32] = "";
    const ssize_t got = read(out[0], answer, sizeof answer - 1);
    close(out[0]);
    int status;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      fprintf(stderr, "library_bench: %s failed\n", program);
      exit(1);
    }
    if (got <= 0 || strtoll(answer, NULL, 10) != wordcheck_err_word_n(words[w].s, words[w].n)) {
      fprintf(stderr, "library_bench: %s and the library disagree on a word\n", program);
      exit(1);
    }
  }
  return (double)sample / (Now() - start);
}

int main(int argc, char** argv) {
  size_t count = 1000000, sample = 300;
  int rounds = 10;
  char folder[kPathSize] = "";
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--words") == 0 && i + 1 < argc) {
      count = strtoul(argv[++i], NULL, 10);
    } else if (strcmp(argv[i], "--sample") == 0 && i + 1 < argc) {
      sample = strtoul(argv[++i], NULL, 10);
    } else if (strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = atoi(argv[++i]);
    } else if (strcmp(argv[i], "--bin") == 0 && i + 1 < argc) {
      snprintf(folder, sizeof folder, "%s", argv[++i]);
    } else {
      fprintf(stderr,
              "usage: library_bench [--words N] [--sample N] [--rounds N] [--bin FOLDER]\n");
      return 2;
    }
  }
  if (count < 1) count = 1;
  if (sample > count) sample = count;
  if (rounds < 1) rounds = 1;
  if (folder[0] == '\0' && ThisProgramsFolder(folder, sizeof folder) != 0) {
    Die("finding this program");
  }
  char program[kPathSize + 16];
  snprintf(program, sizeof program, "%s/wordcheck", folder);

  printf("libwordcheck %s, %s, %zu words of %d to %d characters; wordcheck on the first %zu\n",
         wordcheck_version(), LINKED_AS, count, kShortest, kLongest, sample);
  printf("%-10s %26s %26s %18s\n", "words", "counted, words/s", "terminated, words/s",
         "a process a word");
  double obeying_rate = 0;
  for (int obeying = 1; obeying >= 0; --obeying) {
    const struct Word* words = MakeWords(count, obeying);
    const double counted = LibraryRate(words, count, rounds, 1);
    const double terminated = LibraryRate(words, count, rounds, 0);
    const double per_process = ProcessRate(program, words, sample);
    printf("%-10s %26.3e %26.3e %18.3e\n", obeying ? "obeying" : "K, A, B", counted, terminated,
           per_process);
    if (obeying) obeying_rate = counted;
  }
  printf("\nobeying words a second, counted form %12.3e %9s%.0e%s\n", obeying_rate, ">= ", 1e8,
         obeying_rate >= 1e8 ? "" : "  MISSED");
  return 0;
}
