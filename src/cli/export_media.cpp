#include "cli/cli.h"

void export_media(const ExportOptions&, ExportStats&) {}
