#include "cli/cli.h"

void export_pictures(const ExportOptions&, ExportStats&) {}
