/* start_without_stream MODE COMMAND-LINE: runs the Windows program that
   COMMAND-LINE names with one of its standard streams set up by MODE:
     input, output   none (input or output), as Windows starts a program that
                     was given none: its GetStdHandle returns NULL. wine
                     fills a closed descriptor with a file of its own, but
                     hands a NULL handle on as it is.
     reader-gone     output to a pipe made by CreatePipe whose reader has
                     gone before the program starts: a write fails with
                     ERROR_NO_DATA.
     windows-pipe    input from a pipe made by CreatePipe, which carries
                     this program's own input, and then its writer is
                     closed: the program's read at the end fails with
                     ERROR_BROKEN_PIPE.
   wine's own pipes between Unix processes behave as Linux's do. Exits with
   the program's exit status; 125 when it could not be started. */
#include <string.h>
#include <windows.h>

int main(int argc, char **argv) {
  if (argc != 3) return 125;
  STARTUPINFOA startup = {.cb = sizeof startup, .dwFlags = STARTF_USESTDHANDLES};
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  SECURITY_ATTRIBUTES inherited = {.nLength = sizeof inherited, .bInheritHandle = TRUE};
  HANDLE reader, writer, child_end = NULL, feed = NULL;
  if (strcmp(argv[1], "input") == 0) {
    startup.hStdInput = NULL;
  } else if (strcmp(argv[1], "output") == 0) {
    startup.hStdOutput = NULL;
  } else if (strcmp(argv[1], "reader-gone") == 0) {
    if (!CreatePipe(&reader, &writer, &inherited, 0)) return 125;
    CloseHandle(reader);
    startup.hStdOutput = child_end = writer;
  } else if (strcmp(argv[1], "windows-pipe") == 0) {
    if (!CreatePipe(&reader, &writer, &inherited, 0)) return 125;
    SetHandleInformation(writer, HANDLE_FLAG_INHERIT, 0);
    startup.hStdInput = child_end = reader;
    feed = writer;
  } else {
    return 125;
  }
  PROCESS_INFORMATION process;
  if (!CreateProcessA(NULL, argv[2], NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process)) {
    return 125;
  }
  if (child_end) CloseHandle(child_end);
  if (feed) {
    char buffer[4096];
    DWORD got, put;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, NULL) && got > 0) {
      if (!WriteFile(feed, buffer, got, &put, NULL) || put != got) break;
    }
    CloseHandle(feed);
  }
  DWORD status = 125;
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &status);
  return (int)status;
}
