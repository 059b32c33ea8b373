// korvane-mkgame: writes the bundled sample game.
//   korvane-mkgame sample DIR
#include <cstdio>
#include <cstring>
#include <string>

#include "writer/writer.h"

int main(int argc, char** argv) {
  if (argc != 3 || strcmp(argv[1], "sample") != 0) {
    fprintf(stderr, "usage: korvane-mkgame sample DIR\n");
    return 2;
  }
  std::string err;
  if (!writer::write_game(writer::sample_game(), argv[2], &err)) {
    fprintf(stderr, "korvane-mkgame: %s\n", err.c_str());
    return 1;
  }
  return 0;
}
