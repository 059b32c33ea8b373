#include <cstdio>

int main() {
  fprintf(stderr, "korvane-cli: not built yet\n");
  return 2;
}
