#pragma once

#include <string>
#include <vector>

#include "tests/child_process.h"

// Expectations shared by the black-box tests of both programs.

// The run wrote `answer` and nothing else, and succeeded.
void ExpectAnswer(const ChildResult& result, const std::string& answer);

struct AnswerCase {
  const char* what;
  std::string input;
  std::string output;
};
enum class InputFrom { kPipe, kFile };

// Runs `program` on each case's input, given through a pipe or as a file.
void ExpectAnswers(const ChildSetup& program, const std::vector<AnswerCase>& cases, InputFrom from);

struct FaultCase {
  const char* what;
  ChildSetup setup;
  std::string err;
};

// Each run (on "KAB\n" unless its input is set up otherwise) wrote nothing
// on standard output, exactly `err` on standard error, and exited with 1.
void ExpectFailures(std::vector<FaultCase>& cases);

// Runs `program` on a 128 MiB word from a file under a 64 MiB address-space
// limit, too little to hold it.
ChildResult RunWithTooLittleMemory(const ChildSetup& program);
