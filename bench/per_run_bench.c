// Spawns a minimal C program (one read, one write) and each program many
// times, interleaved, on one short word read from a file and then through a
// pipe, with standard output /dev/null, and prints the median time and peak
// resident memory of each beside the minimal program's, with their ratios.
//
//   per_run_bench [--runs N] [--bin FOLDER]
//
// Times come from posix_spawn to wait4. Peaks come from runs of their own:
// a child started by posix_spawn shares its parent's memory until the exec
// and its peak counts all of it, as much as a static minimal program's, so
// those children are forked and reset their peak before the exec; they then
// count only the few pages they copied, fewer than any program here.

#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "bench/fresh_peak.h"
#include "bench/this_folder.h"

#ifndef PROGRAM_LINKAGE
#define PROGRAM_LINKAGE "dynamic"
#endif
// The programs' names, as the strings of an initializer.
#ifndef PROGRAMS
#error "PROGRAMS must name the programs"
#endif

extern char** environ;

static const char* const kListed[] = {PROGRAMS};
enum { kPrograms = 1 + sizeof kListed / sizeof *kListed, kPathSize = 4096 };

struct Program {
  const char* name;
  const char* answer;  // its exact standard output for the word; NULL: 3 and a line end
  char path[kPathSize];
  float* milliseconds;
  long* peak_kib;
};

static struct Program programs[kPrograms] = {{.name = "one_read_one_write", .answer = "KAB\n"}};

static const char kWord[] = "KAB\n";

static void Die(const char* what) {
  fprintf(stderr, "per_run_bench: %s: %s\n", what, strerror(errno));
  exit(1);
}

static struct rusage WaitForSuccess(pid_t pid, const struct Program* program) {
  int status;
  struct rusage usage;
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) Die("waiting");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "per_run_bench: %s did not exit with status 0\n", program->path);
    exit(1);
  }
  return usage;
}

// Standard input for the next run: the file, rewound, or a new pipe that
// holds the word and has no writer left. Done with it, pass it to Done.
static int NextInput(int file, int piped) {
  if (!piped) {
    if (lseek(file, 0, SEEK_SET) != 0) Die("rewinding the input");
    return file;
  }
  int ends[2];
  if (pipe(ends) != 0) Die("pipe");
  if (write(ends[1], kWord, sizeof kWord - 1) != (ssize_t)(sizeof kWord - 1)) Die("filling a pipe");
  close(ends[1]);
  return ends[0];
}

static void Done(int input, int file) {
  if (input != file) close(input);
}

// The wall time in milliseconds of one run of `program` with `input` as
// standard input and `output` as standard output.
static double TimeRun(const struct Program* program, int input, int output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  char* argv[] = {(char*)program->path, NULL};
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid;
  errno = posix_spawn(&pid, program->path, &actions, NULL, argv, environ);
  if (errno != 0) Die(program->path);
  WaitForSuccess(pid, program);
  clock_gettime(CLOCK_MONOTONIC, &end);
  posix_spawn_file_actions_destroy(&actions);
  return (double)(end.tv_sec - start.tv_sec) * 1e3 + (double)(end.tv_nsec - start.tv_nsec) / 1e6;
}

// The peak resident memory in KiB of one run, with the same streams.
static long PeakKibOfRun(const struct Program* program, int input, int output) {
  const pid_t pid = fork();
  if (pid < 0) Die("fork");
  if (pid == 0) {
    if (ResetPeakMemory() != 0) _exit(126);
    char* argv[] = {(char*)program->path, NULL};
    if (dup2(input, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0) _exit(126);
    execve(program->path, argv, environ);
    _exit(127);
  }
  return WaitForSuccess(pid, program).ru_maxrss;
}

// One run with standard output on a pipe, to check the answer's bytes.
static void CheckAnswer(const struct Program* program, int input) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) Die("pipe");
  TimeRun(program, input, pipe_ends[1]);
  close(pipe_ends[1]);
  char got[64];
  const ssize_t n = read(pipe_ends[0], got, sizeof got);
  close(pipe_ends[0]);
  bool right;
  if (program->answer != NULL) {
    right = n == (ssize_t)strlen(program->answer) && memcmp(got, program->answer, (size_t)n) == 0;
  } else {
    right = (n == 2 && memcmp(got, "3\n", 2) == 0) || (n == 3 && memcmp(got, "3\r\n", 3) == 0);
  }
  if (!right) {
    fprintf(stderr, "per_run_bench: %s gave a wrong answer\n", program->path);
    exit(1);
  }
}

static int CompareFloats(const void* a, const void* b) {
  const float x = *(const float*)a, y = *(const float*)b;
  return (x > y) - (x < y);
}

static int CompareLongs(const void* a, const void* b) {
  const long x = *(const long*)a, y = *(const long*)b;
  return (x > y) - (x < y);
}

static void Ratio(const char* what, double value, double target) {
  printf("%-44s %9.3f %9s%.2f%s\n", what, value, "<= ", target, value <= target ? "" : "  MISSED");
}

int main(int argc, char** argv) {
  int runs = 2000;
  char folder[kPathSize] = "";
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = atoi(argv[++i]);
    } else if (strcmp(argv[i], "--bin") == 0 && i + 1 < argc) {
      snprintf(folder, sizeof folder, "%s", argv[++i]);
    } else {
      fprintf(stderr, "usage: per_run_bench [--runs N] [--bin FOLDER]\n");
      return 2;
    }
  }
  if (runs < 1) runs = 1;
  if (folder[0] == '\0' && ThisProgramsFolder(folder, sizeof folder) != 0) {
    Die("finding this program");
  }

  for (int p = 0; p < kPrograms; ++p) {
    struct Program* program = &programs[p];
    if (p > 0) program->name = kListed[p - 1];
    snprintf(program->path, sizeof program->path, "%s/%s", folder, program->name);
    program->milliseconds = malloc((size_t)runs * sizeof *program->milliseconds);
    program->peak_kib = malloc((size_t)runs * sizeof *program->peak_kib);
    if (program->milliseconds == NULL || program->peak_kib == NULL) Die("memory");
  }

  const char* temp = getenv("TMPDIR");
  char input_path[kPathSize];
  snprintf(input_path, sizeof input_path, "%s/per_run_bench.XXXXXX", temp != NULL ? temp : "/tmp");
  const int input = mkstemp(input_path);
  if (input < 0) Die(input_path);
  unlink(input_path);
  if (write(input, kWord, sizeof kWord - 1) != (ssize_t)(sizeof kWord - 1)) Die("writing the input");
  const int null_output = open("/dev/null", O_WRONLY);
  if (null_output < 0) Die("/dev/null");

  for (int piped = 0; piped <= 1; ++piped) {
    const char* source = piped ? "through a pipe" : "from a file";
    for (int p = 0; p < kPrograms; ++p) {
      const int in = NextInput(input, piped);
      CheckAnswer(&programs[p], in);
      Done(in, input);
    }
    // Each round starts with the next program, so none always runs first.
    for (int round = 0; round < runs; ++round) {
      for (int k = 0; k < kPrograms; ++k) {
        struct Program* program = &programs[(round + k) % kPrograms];
        int in = NextInput(input, piped);
        program->milliseconds[round] = (float)TimeRun(program, in, null_output);
        Done(in, input);
        in = NextInput(input, piped);
        program->peak_kib[round] = PeakKibOfRun(program, in, null_output);
        Done(in, input);
      }
    }

    printf("%sper run: \"KAB\" and a line feed %s, standard output /dev/null;\n"
           "%d interleaved runs of each, %s programs\n\n",
           piped ? "\n" : "", source, runs, PROGRAM_LINKAGE);
    printf("%-24s %12s %16s\n", "program", "median ms", "median peak KiB");
    double median_ms[kPrograms], median_kib[kPrograms];
    for (int p = 0; p < kPrograms; ++p) {
      struct Program* program = &programs[p];
      qsort(program->milliseconds, (size_t)runs, sizeof *program->milliseconds, CompareFloats);
      qsort(program->peak_kib, (size_t)runs, sizeof *program->peak_kib, CompareLongs);
      median_ms[p] = program->milliseconds[runs / 2];
      median_kib[p] = (double)program->peak_kib[runs / 2];
      printf("%-24s %12.3f %16.0f\n", program->name, median_ms[p], median_kib[p]);
    }

    printf("\n%-44s %9s %12s\n", "ratio to one_read_one_write", "measured", "target");
    char what[64];
    for (int p = 1; p < kPrograms; ++p) {
      snprintf(what, sizeof what, "%s time", programs[p].name);
      Ratio(what, median_ms[p] / median_ms[0], 1.15);
      snprintf(what, sizeof what, "%s peak memory", programs[p].name);
      Ratio(what, median_kib[p] / median_kib[0], 1.2);
    }
  }
  return 0;
}
