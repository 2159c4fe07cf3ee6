#pragma once

// The messages of the programs that report their failures in a line on
// standard error, under their own name.

// Writes "PROGRAM: WHAT", then ": " and the C library's text for
// `errno_value` when it is not 0, and a line end, to standard error through
// its text stream; a failure of that write is ignored. Returns 1, the exit
// status of a failed run.
int Complain(const char* program, const char* what, int errno_value);

// The end of a run whose write to standard output failed with
// `errno_value`. A reader that has gone (EPIPE, which the platform layer
// gives for a broken pipe on every platform), as `head` goes once it has
// what it wants, is no failure to tell: the run ends without a message.
// Any other failure is told as "PROGRAM: write error: TEXT". Returns 1.
int EndAfterFailedWrite(const char* program, int errno_value);
