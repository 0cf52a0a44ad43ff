/*
 * Prints one notice to standard error and exits with status 2.
 */
#include <cstdio>

int main() {
  std::fputs("retroscan: the program is not assembled yet; only its parts and their tests exist.\n", stderr);
  return 2;
}
