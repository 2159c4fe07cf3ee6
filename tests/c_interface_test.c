/* The library's header compiled as C99, and its functions called from C,
   through the shared library or the static one (LINKED_SHARED 1 or 0), and
   both versions held to the project's, PROJECT_VERSION; the header's
   version numbers are held to its parts, PROJECT_VERSION_MAJOR, _MINOR and
   _PATCH, at compile time. The rule's own tables run through both
   interfaces in rule_test. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <wordcheck/err_word.h>

#if WORDCHECK_VERSION_MAJOR != PROJECT_VERSION_MAJOR || \
    WORDCHECK_VERSION_MINOR != PROJECT_VERSION_MINOR || \
    WORDCHECK_VERSION_PATCH != PROJECT_VERSION_PATCH
#error "The header's version numbers are not the project's"
#endif
#if WORDCHECK_VERSION_NUMBER != \
    PROJECT_VERSION_MAJOR * 10000 + PROJECT_VERSION_MINOR * 100 + PROJECT_VERSION_PATCH
#error "WORDCHECK_VERSION_NUMBER is not MAJOR * 10000 + MINOR * 100 + PATCH"
#endif

static int failures = 0;

static void Expect(int holds, const char *what) {
  printf("%s: %s\n", holds ? "ok" : "FAIL", what);
  failures += !holds;
}

static int EndsWith(const char *s, const char *end) {
  const size_t n = strlen(s), m = strlen(end);
  return n >= m && strcmp(s + n - m, end) == 0;
}

int main(void) {
  Expect(wordcheck_err_word("KAB") == 3, "KAB breaks at 3");
  Expect(wordcheck_err_word("KAKA") == 0, "KAKA obeys");
  Expect(wordcheck_err_word("K") == 1, "K alone breaks at 1");
  Expect(wordcheck_err_word("K\0K") == 1, "the terminated form ends at the NUL");
  Expect(wordcheck_err_word_n("K\0K", 3) == 0, "the counted form takes the NUL in");
  Expect(wordcheck_err_word_n("KAB", 2) == 0, "the counted form stops at n");
  Expect(wordcheck_err_word_n(NULL, 0) == 0, "NULL is an empty word when n is 0");
  Expect(strcmp(WORDCHECK_VERSION, PROJECT_VERSION) == 0, "the header's version is " PROJECT_VERSION);
  Expect(strcmp(wordcheck_version(), PROJECT_VERSION) == 0, "the library's version is " PROJECT_VERSION);

  /* ISO C has no cast from a function pointer to void *; its bytes serve. */
  int64_t (*const function)(const char *) = wordcheck_err_word;
  void *address;
  memcpy(&address, &function, sizeof address);
  Dl_info info;
  const int found = dladdr(address, &info) != 0 && info.dli_fname != NULL;
  const int from_shared = found && EndsWith(info.dli_fname, "/libwordcheck.so.1");
  Expect(from_shared == LINKED_SHARED,
         LINKED_SHARED ? "it runs from libwordcheck.so.1" : "it is linked into the program");
  return failures == 0 ? 0 : 1;
}
