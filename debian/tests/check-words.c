/* A program that uses the installed library: the position for each word
   given, then whether the library it runs with is the one it was built
   with. */
#include <stdio.h>
#include <string.h>
#include <wordcheck/err_word.h>

int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    printf("%s %lld\n", argv[i], (long long)wordcheck_err_word(argv[i]));
  }
  printf("%lld\n", (long long)wordcheck_err_word_n("KAK", 2));
  printf("%s\n",
         strcmp(wordcheck_version(), WORDCHECK_VERSION) == 0 ? "same version" : "other version");
  return 0;
}
