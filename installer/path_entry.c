/* path_entry add|remove|remove-created user|all FOLDER: the installer's and
   the uninstaller's change to the PATH value in the registry, of the user
   (HKCU\Environment) or of all users (the system's Environment key).
     add             appends FOLDER unless an entry already names it (the
                     same letters in any case, with or without a final
                     backslash). Exit status 0: an entry was there, nothing
                     changed; 10: FOLDER was added; 11: it was added, and
                     the value, which there was none of, created.
     remove          takes off the last entry naming FOLDER, with the
                     separator the install added; exit status 0.
     remove-created  the same, and deletes the value where nothing is left:
                     for a value the install created.
   The value is read and written by name, with no limit on its length but
   Windows's own for an environment variable; it keeps its type (REG_SZ or
   REG_EXPAND_SZ) and every other entry as it was, a final ';' included: the
   entry goes before it. Running programs are told of a change. Exit status
   1, with a message on standard error, when the PATH could not be read or
   written, is not a string, or would grow past that limit; it is then left
   as it was. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

enum { ENTRY_PRESENT = 0, FAILED = 1, ENTRY_ADDED = 10, ENTRY_ADDED_VALUE_CREATED = 11 };
/* An environment variable's longest value, in characters. */
enum { LONGEST_PATH = 32767 };

static int Fail(const char *what, LSTATUS code) {
  char text[512] = "";
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, (DWORD)code, 0,
                 text, sizeof text, NULL);
  text[strcspn(text, "\r\n")] = '\0';
  fprintf(stderr, "path_entry: %s: %s (error %ld); the PATH is left as it was\n", what, text,
          (long)code);
  return FAILED;
}

static int FailWith(const char *text) {
  fprintf(stderr, "path_entry: %s; the PATH is left as it was\n", text);
  return FAILED;
}

struct Path {
  wchar_t *data; /* with room for an entry and its separators */
  size_t length;
  DWORD type;
  int exists;
};

static LSTATUS ReadPath(HKEY key, size_t room, struct Path *path) {
  DWORD size = 0;
  LSTATUS status = RegQueryValueExW(key, L"PATH", NULL, &path->type, NULL, &size);
  for (;;) {
    if (status == ERROR_FILE_NOT_FOUND) {
      path->exists = 0;
      path->length = 0;
      path->type = REG_EXPAND_SZ;
      path->data = calloc(room + 1, sizeof(wchar_t));
      return path->data ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
    }
    if (status != ERROR_SUCCESS) return status;
    free(path->data);
    /* An odd count's last byte is half a character: it is read as one
       whole, its high byte zero, so that it stays in its entry. */
    path->data = calloc((size + 1) / sizeof(wchar_t) + room + 1, sizeof(wchar_t));
    if (!path->data) return ERROR_NOT_ENOUGH_MEMORY;
    DWORD got = size;
    status = RegQueryValueExW(key, L"PATH", NULL, &path->type, (BYTE *)path->data, &got);
    if (status == ERROR_SUCCESS) {
      path->exists = 1;
      path->length = (got + 1) / sizeof(wchar_t);
      while (path->length > 0 && path->data[path->length - 1] == L'\0') path->length--;
      return ERROR_SUCCESS;
    }
    if (status != ERROR_MORE_DATA) return status;
    size = got; /* it grew since */
    status = ERROR_SUCCESS;
  }
}

/* Whether the entry of `length` characters at `entry` names `folder`. */
static int Names(const wchar_t *entry, size_t length, const wchar_t *folder, size_t folder_length) {
  if (length > 0 && entry[length - 1] == L'\\') length--;
  return length == folder_length &&
         CompareStringOrdinal(entry, (int)length, folder, (int)folder_length, TRUE) == CSTR_EQUAL;
}

/* Whether an entry of the PATH names `folder`; the last one's bounds in
   `entry` and `entry_end`. */
static int FindLastEntry(const struct Path *path, const wchar_t *folder, size_t folder_length,
                         size_t *entry, size_t *entry_end) {
  int found = 0;
  for (size_t start = 0; start <= path->length;) {
    size_t end = start;
    while (end < path->length && path->data[end] != L';') end++;
    if (Names(path->data + start, end - start, folder, folder_length)) {
      *entry = start, *entry_end = end, found = 1;
    }
    start = end + 1;
  }
  return found;
}

static LSTATUS WritePath(HKEY key, const struct Path *path) {
  return RegSetValueExW(key, L"PATH", 0, path->type, (const BYTE *)path->data,
                        (DWORD)((path->length + 1) * sizeof(wchar_t)));
}

static void TellRunningPrograms(void) {
  SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, (LPARAM)L"Environment",
                      SMTO_ABORTIFHUNG, 5000, NULL);
}

static int Add(HKEY key, const wchar_t *folder, size_t folder_length) {
  struct Path path = {0};
  LSTATUS status = ReadPath(key, folder_length + 2, &path);
  if (status != ERROR_SUCCESS) return Fail("reading the PATH", status);
  if (path.type != REG_SZ && path.type != REG_EXPAND_SZ) {
    return FailWith("the PATH is not a string value");
  }
  size_t entry, entry_end;
  if (FindLastEntry(&path, folder, folder_length, &entry, &entry_end)) return ENTRY_PRESENT;
  const int final_separator = path.length > 0 && path.data[path.length - 1] == L';';
  if (path.length > 0 && !final_separator) path.data[path.length++] = L';';
  wmemcpy(path.data + path.length, folder, folder_length);
  path.length += folder_length;
  if (final_separator) path.data[path.length++] = L';';
  path.data[path.length] = L'\0';
  if (path.length > LONGEST_PATH) {
    return FailWith("the PATH would be longer than the 32767 characters Windows allows");
  }
  status = WritePath(key, &path);
  if (status != ERROR_SUCCESS) return Fail("writing the PATH", status);
  TellRunningPrograms();
  return path.exists ? ENTRY_ADDED : ENTRY_ADDED_VALUE_CREATED;
}

static int Remove(HKEY key, const wchar_t *folder, size_t folder_length, int value_created) {
  struct Path path = {0};
  LSTATUS status = ReadPath(key, 0, &path);
  if (status != ERROR_SUCCESS) return Fail("reading the PATH", status);
  if (!path.exists) return 0;
  if (path.type != REG_SZ && path.type != REG_EXPAND_SZ) {
    return FailWith("the PATH is not a string value");
  }
  size_t entry, entry_end;
  if (!FindLastEntry(&path, folder, folder_length, &entry, &entry_end)) return 0;
  /* The separator after the entry, or else the one before it. */
  if (entry_end < path.length) {
    entry_end++;
  } else if (entry > 0) {
    entry--;
  }
  wmemmove(path.data + entry, path.data + entry_end, path.length - entry_end + 1);
  path.length -= entry_end - entry;
  if (value_created && path.length == 0) {
    status = RegDeleteValueW(key, L"PATH");
  } else {
    status = WritePath(key, &path);
  }
  if (status != ERROR_SUCCESS) return Fail("writing the PATH", status);
  TellRunningPrograms();
  return 0;
}

int wmain(int argc, wchar_t **argv) {
  if (argc != 4 || (wcscmp(argv[2], L"user") != 0 && wcscmp(argv[2], L"all") != 0)) {
    fprintf(stderr, "usage: path_entry add|remove|remove-created user|all FOLDER\n");
    return FAILED;
  }
  const wchar_t *folder = argv[3];
  size_t folder_length = wcslen(folder);
  if (folder_length > 0 && folder[folder_length - 1] == L'\\') folder_length--;
  HKEY root = HKEY_CURRENT_USER;
  const wchar_t *subkey = L"Environment";
  if (wcscmp(argv[2], L"all") == 0) {
    root = HKEY_LOCAL_MACHINE;
    subkey = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
  }
  HKEY key;
  LSTATUS status = RegCreateKeyExW(root, subkey, 0, NULL, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, NULL,
                                   &key, NULL);
  if (status != ERROR_SUCCESS) return Fail("opening the Environment key", status);
  if (wcscmp(argv[1], L"add") == 0) return Add(key, folder, folder_length);
  if (wcscmp(argv[1], L"remove") == 0) return Remove(key, folder, folder_length, 0);
  if (wcscmp(argv[1], L"remove-created") == 0) return Remove(key, folder, folder_length, 1);
  fprintf(stderr, "usage: path_entry add|remove|remove-created user|all FOLDER\n");
  return FAILED;
}
