#include <cstdio>

#include "cli/cli.h"

void export_sounds(const ExportOptions&, ExportStats&) {}

int cmd_objects(int, char**) {
  fprintf(stderr, "korvane-cli: objects is not available yet\n");
  return 2;
}
