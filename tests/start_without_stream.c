/* start_without_stream STREAM COMMAND-LINE: runs the Windows program that
   COMMAND-LINE names with no standard STREAM (input or output), as Windows
   starts a program that was given none: its GetStdHandle returns NULL.
   wine fills a closed descriptor with a file of its own, but hands a NULL
   handle on as it is. Exits with the program's exit status; 125 when it
   could not be started. */
#include <string.h>
#include <windows.h>

int main(int argc, char **argv) {
  if (argc != 3) return 125;
  STARTUPINFOA startup = {.cb = sizeof startup, .dwFlags = STARTF_USESTDHANDLES};
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  if (strcmp(argv[1], "input") == 0) {
    startup.hStdInput = NULL;
  } else if (strcmp(argv[1], "output") == 0) {
    startup.hStdOutput = NULL;
  } else {
    return 125;
  }
  PROCESS_INFORMATION process;
  if (!CreateProcessA(NULL, argv[2], NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process)) {
    return 125;
  }
  DWORD status = 125;
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &status);
  return (int)status;
}
