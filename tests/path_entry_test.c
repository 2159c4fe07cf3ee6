/* path_entry_test PATH_ENTRY: runs the installer's PATH program, named by
   its Windows file name, on the user's own PATH (HKCU\Environment) in each
   case's steps, and checks its exit status and the value's type and data
   after each. The user's PATH and the key's default value are put back at
   the end. Exits with 1 where a step went wrong, saying which. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

#define FOLDER L"C:\\Tools\\wordcheck\\bin"
#define FOLDER_LENGTH (sizeof FOLDER / sizeof(wchar_t) - 1)
#define NONE 0 /* the type of a PATH there is none of */

/* A step: the program with `command` (or, for "set", the PATH set to
   `type` and `data` as a user would, its characters and NUL, or else its
   first `bytes`), then its exit status and the PATH after. */
struct Step {
  const char *command;
  int status;
  DWORD type;
  const wchar_t *data;
  DWORD bytes;
};

/* C:\ and x's, `length` characters, then `tail`. */
static wchar_t *Long(size_t length, const wchar_t *tail) {
  wchar_t *text = calloc(length + wcslen(tail) + 1, sizeof(wchar_t));
  if (!text) exit(2);
  wmemcpy(text, L"C:\\", 3);
  wmemset(text + 3, L'x', length - 3);
  wcscpy(text + length, tail);
  return text;
}

static HKEY environment;
static int failures;

static int ReadPath(DWORD *type, wchar_t **data) {
  DWORD size = 0;
  if (RegQueryValueExW(environment, L"PATH", NULL, type, NULL, &size) != ERROR_SUCCESS) {
    *type = NONE;
    *data = NULL;
    return 0;
  }
  *data = calloc(size / sizeof(wchar_t) + 2, sizeof(wchar_t));
  if (!*data || RegQueryValueExW(environment, L"PATH", NULL, type, (BYTE *)*data, &size)) exit(2);
  return 1;
}

static void SetPath(DWORD type, const wchar_t *data, DWORD bytes) {
  if (type == NONE) {
    RegDeleteValueW(environment, L"PATH");
  } else if (RegSetValueExW(environment, L"PATH", 0, type, (const BYTE *)data,
                            bytes ? bytes : (DWORD)((wcslen(data) + 1) * sizeof(wchar_t)))) {
    exit(2);
  }
}

static int Run(const wchar_t *program, const char *command) {
  wchar_t line[1024];
  swprintf(line, 1024, L"\"%ls\" %hs user \"%ls\"", program, command, FOLDER);
  STARTUPINFOW startup = {.cb = sizeof startup};
  PROCESS_INFORMATION process;
  if (!CreateProcessW(NULL, line, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process)) exit(2);
  DWORD status = 125;
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return (int)status;
}

static void Check(const char *name, int step, int status, const struct Step *want) {
  DWORD type;
  wchar_t *data;
  ReadPath(&type, &data);
  if (status == want->status && type == want->type &&
      (type == NONE || wcscmp(data, want->data) == 0)) {
    free(data);
    return;
  }
  size_t length = data ? wcslen(data) : 0;
  printf("FAIL: %s, step %d (%s): exit status %d, not %d; PATH of type %lu, not %lu, "
         "%u characters%s%.*ls\n",
         name, step + 1, want->command, status, want->status,
         (unsigned long)type, (unsigned long)want->type, (unsigned)length,
         length ? ", ending in " : "", (int)(length < 60 ? length : 60),
         data ? data + (length < 60 ? 0 : length - 60) : L"");
  failures++;
  free(data);
}

int wmain(int argc, wchar_t **argv) {
  if (argc != 2) return 2;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Environment", 0, NULL, 0,
                      KEY_QUERY_VALUE | KEY_SET_VALUE, NULL, &environment, NULL)) {
    return 2;
  }
  DWORD saved_type;
  wchar_t *saved;
  ReadPath(&saved_type, &saved);

  const wchar_t *long1500 = Long(1500, L""), *long32000 = Long(32000, L"");
  const wchar_t *long1500_with = Long(1500, L";" FOLDER);
  const wchar_t *long32000_with = Long(32000, L";" FOLDER);
  /* One character longer with the entry than an environment variable. */
  const wchar_t *too_long = Long(32767 - FOLDER_LENGTH - 1 + 1, L"");
  const wchar_t *longest = Long(32767 - FOLDER_LENGTH - 1, L"");
  const wchar_t *longest_with = Long(32767 - FOLDER_LENGTH - 1, L";" FOLDER);
  struct {
    const char *name;
    int default_value;
    struct Step steps[6];
  } cases[] = {
      {"no PATH: created, then deleted", 0,
       {{"set", 0, NONE, NULL},
        {"add", 11, REG_EXPAND_SZ, FOLDER},
        {"remove-created", 0, NONE, NULL}}},
      {"no PATH, the default value set", 1,
       {{"set", 0, NONE, NULL},
        {"add", 11, REG_EXPAND_SZ, FOLDER},
        {"remove-created", 0, NONE, NULL}}},
      {"an empty PATH stays", 0,
       {{"set", 0, REG_EXPAND_SZ, L""},
        {"add", 10, REG_EXPAND_SZ, FOLDER},
        {"remove", 0, REG_EXPAND_SZ, L""}}},
      {"the default value set", 1,
       {{"set", 0, REG_EXPAND_SZ, L"C:\\Own;%USERPROFILE%\\bin"},
        {"add", 10, REG_EXPAND_SZ, L"C:\\Own;%USERPROFILE%\\bin;" FOLDER},
        {"remove", 0, REG_EXPAND_SZ, L"C:\\Own;%USERPROFILE%\\bin"}}},
      {"1500 characters", 1,
       {{"set", 0, REG_EXPAND_SZ, long1500},
        {"add", 10, REG_EXPAND_SZ, long1500_with},
        {"remove", 0, REG_EXPAND_SZ, long1500}}},
      {"32000 characters", 0,
       {{"set", 0, REG_EXPAND_SZ, long32000},
        {"add", 10, REG_EXPAND_SZ, long32000_with},
        {"remove", 0, REG_EXPAND_SZ, long32000}}},
      {"the longest PATH with the entry", 0,
       {{"set", 0, REG_EXPAND_SZ, longest},
        {"add", 10, REG_EXPAND_SZ, longest_with},
        {"remove", 0, REG_EXPAND_SZ, longest}}},
      {"too long for the entry: left as it is", 0,
       {{"set", 0, REG_EXPAND_SZ, too_long}, {"add", 1, REG_EXPAND_SZ, too_long}}},
      {"REG_SZ stays REG_SZ", 0,
       {{"set", 0, REG_SZ, L"C:\\Own"},
        {"add", 10, REG_SZ, L"C:\\Own;" FOLDER},
        {"remove", 0, REG_SZ, L"C:\\Own"}}},
      {"a final ;", 0,
       {{"set", 0, REG_EXPAND_SZ, L"C:\\Own;"},
        {"add", 10, REG_EXPAND_SZ, L"C:\\Own;" FOLDER L";"},
        {"remove", 0, REG_EXPAND_SZ, L"C:\\Own;"}}},
      {"empty entries and a user's entry after the install", 0,
       {{"set", 0, REG_EXPAND_SZ, L"C:\\Own;;D:\\"},
        {"add", 10, REG_EXPAND_SZ, L"C:\\Own;;D:\\;" FOLDER},
        {"set", 0, REG_EXPAND_SZ, L"C:\\Own;;D:\\;" FOLDER L";C:\\Later"},
        {"remove", 0, REG_EXPAND_SZ, L"C:\\Own;;D:\\;C:\\Later"}}},
      {"the user's entry after the install, and nothing else", 0,
       {{"set", 0, NONE, NULL},
        {"add", 11, REG_EXPAND_SZ, FOLDER},
        {"set", 0, REG_EXPAND_SZ, FOLDER L";C:\\Later"},
        {"remove-created", 0, REG_EXPAND_SZ, L"C:\\Later"}}},
      {"no NUL at the end", 0,
       {{"set", 0, REG_SZ, L"C:\\Own", 6 * sizeof(wchar_t)},
        {"add", 10, REG_SZ, L"C:\\Own;" FOLDER},
        {"remove", 0, REG_SZ, L"C:\\Own"}}},
      /* Its last byte is half a character of the last entry: the PATH read
         back has it whole, with a zero for its high byte. */
      {"an odd byte count: the half character stays in its entry", 0,
       {{"set", 0, REG_EXPAND_SZ, L"C:\\Own;" FOLDER L"x", (7 + FOLDER_LENGTH + 1) * 2 - 1},
        {"remove", 0, REG_EXPAND_SZ, L"C:\\Own;" FOLDER L"x"},
        {"add", 10, REG_EXPAND_SZ, L"C:\\Own;" FOLDER L"x;" FOLDER},
        {"remove", 0, REG_EXPAND_SZ, L"C:\\Own;" FOLDER L"x"}}},
      {"the entry there already, as it is", 0,
       {{"set", 0, REG_EXPAND_SZ, L"C:\\Own;" FOLDER L";D:\\"},
        {"add", 0, REG_EXPAND_SZ, L"C:\\Own;" FOLDER L";D:\\"}}},
      {"the entry there already, with a final \\ and in other letters", 0,
       {{"set", 0, REG_EXPAND_SZ, L"c:\\tools\\WORDCHECK\\bin\\"},
        {"add", 0, REG_EXPAND_SZ, L"c:\\tools\\WORDCHECK\\bin\\"}}},
      /* An install over one: the earlier one's uninstaller, then the
         install, with the entry or without. */
      {"an install over an install, both with the entry", 0,
       {{"set", 0, REG_EXPAND_SZ, L"C:\\Own"},
        {"add", 10, REG_EXPAND_SZ, L"C:\\Own;" FOLDER},
        {"remove", 0, REG_EXPAND_SZ, L"C:\\Own"},
        {"add", 10, REG_EXPAND_SZ, L"C:\\Own;" FOLDER},
        {"remove", 0, REG_EXPAND_SZ, L"C:\\Own"}}},
      {"an entry the user's own, once the install's is gone", 0,
       {{"set", 0, REG_EXPAND_SZ, FOLDER L";C:\\Own;" FOLDER},
        {"remove", 0, REG_EXPAND_SZ, FOLDER L";C:\\Own"}}},
  };
  const wchar_t default_data[] = L"the default value";
  for (size_t c = 0; c < sizeof cases / sizeof *cases; c++) {
    if (cases[c].default_value) {
      RegSetValueExW(environment, NULL, 0, REG_SZ, (const BYTE *)default_data, sizeof default_data);
    }
    const int failures_before = failures;
    for (int s = 0; s < 6 && cases[c].steps[s].command; s++) {
      const struct Step *step = &cases[c].steps[s];
      int status = 0;
      if (strcmp(step->command, "set") == 0) {
        SetPath(step->type, step->data, step->bytes);
      } else {
        status = Run(argv[1], step->command);
      }
      Check(cases[c].name, s, status, step);
    }
    if (cases[c].default_value) {
      wchar_t data[64] = L"";
      DWORD type, size = sizeof data - sizeof(wchar_t);
      if (RegQueryValueExW(environment, NULL, NULL, &type, (BYTE *)data, &size) ||
          wcscmp(data, default_data) != 0) {
        printf("FAIL: %s: the default value changed\n", cases[c].name);
        failures++;
      }
      RegDeleteValueW(environment, NULL);
    }
    if (failures == failures_before) printf("ok: %s\n", cases[c].name);
  }
  SetPath(saved_type, saved, 0);
  return failures ? 1 : 0;
}
