// What the export tells the user on stderr: one line for each entry that
// could not be exported, naming the entry; one line for each costume whose
// table names entries that are no pictures; one line for each missing game
// file, with the number of entries it held, at the end.
//
// While the exporters run, the alerts of the core (the locator's "Not
// valid!", a room loader's "File ... not found!") are held instead of being
// printed on a line of their own: the failure reported next takes them as
// its reason, so that the line names the entry the alert is about.
#include <unistd.h>


#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "gamedata/game.h"
#include "platform/fs.h"
#include "platform/out_file.h"
#include "platform/ui.h"

namespace {

struct HeldReason {
  std::string text;     // the alert's lines joined by blanks
  std::string missing;  // the game file it says is missing, or ""
};

// A game file that could not be opened, and the catalogue entries that
// failed because of it.
struct MissingFile {
  EntryKey first;            // the first entry that failed because of it
  std::set<int> entries;
};

std::vector<HeldReason> held;
int held_index = -1;              // the entry the held alerts came from
EntryKey current{-1, -1};         // the entry being exported
int seq = 0;                      // lines reported for the current entry
std::map<std::string, MissingFile> missing;
int stray_failures = 0;           // alerts that no failure report took
const UiOps* saved_ui = nullptr;
ReportSink sink = nullptr;
EntryFilter filter = nullptr;
bool quiet = false;               // no progress lines
int own_stop = 0;
int* stop_flag = &own_stop;       // set once the output can take no more

int hold_alert(const char* l1, const char* l2, const char* l3, const char*, const char*,
               const char*) {
  HeldReason a;
  a.text = alert_line(l1, l2, l3);
  // "File" PATH "not found!", or "File" "not found!" after a room file
  // whose name the reader has just built into `file`.
  const bool file_word = l1 && !strcmp(l1, "File");
  if (file_word && l3 && !strcmp(l3, "not found!") && l2)
    a.missing = l2;
  else if (file_word && l2 && !strcmp(l2, "not found!"))
    a.missing = file;
  held.push_back(a);
  held_index = current.index;
  return 1;
}

int no_selection(const char*, char*, size_t, const char*) { return 0; }
void no_redraw(unsigned) {}
const UiOps holding_ui = {hold_alert, no_selection, no_redraw, nullptr};

std::set<std::string> said_once;
std::vector<std::string> notes;  // the notes about the current entry

void emit(const std::string& text, bool once = false, bool note = false) {
  if (note) notes.push_back(text);
  deliver_line({current, seq++, "korvane-cli: " + text + "\n", once, note});
}

// Held alerts that no failure report took (the exporter went on): each on a
// line naming the entry's catalogue label.
void flush_strays() {
  for (const HeldReason& a : held) {
    const bool entry = held_index >= 0 && held_index < resource_count;
    emit(entry ? std::string(resource_list[held_index].label) + ": " + a.text : a.text);
    stray_failures++;
  }
  held.clear();
}

// Why the game file `path` could not be read: "file not found", or the
// system's reason for a file that is there (no permission to read it, say).
std::string why_missing(const std::string& path) {
  std::string why = unreadable_reason(path.c_str());
  return why.empty() ? "file not found" : why;
}

}  // namespace

std::string unreadable_reason(const char* path) {
  char real[KV_PATH];
  if (!path || !kv_resolve(path, real, sizeof real)) return "";
  FILE* f = fopen(real, "rb");
  if (f) {
    fclose(f);
    return "";
  }
  return strerror(errno);
}

bool stderr_is_terminal() {
  // Asked once: progress() runs for every entry.
  static const bool terminal = isatty(STDERR_FILENO) != 0;
  return terminal;
}

void progress(const char* fmt, ...) {
  if (quiet || !stderr_is_terminal()) return;
  va_list ap;
  va_start(ap, fmt);
  fputs("korvane-cli: ", stderr);
  vfprintf(stderr, fmt, ap);
  fputc('\n', stderr);
  va_end(ap);
}

void begin_export_report() {
  said_once.clear();
  held.clear();
  missing.clear();
  stray_failures = 0;
  current = {-1, -1};
  seq = 0;
  notes.clear();
  saved_ui = set_ui(&holding_ui);
}

void set_report_sink(ReportSink s) { sink = s; }

void deliver_line(const ReportLine& line) {
  if (sink)
    sink(line);
  else
    fputs(line.text.c_str(), stderr);
}
void set_entry_filter(EntryFilter f) { filter = f; }
void set_progress_quiet(bool q) { quiet = q; }

bool begin_entry(int pass, int index) {
  flush_strays();
  if (export_stopped()) return false;
  if (filter && !filter(pass, index)) return false;
  current = {pass, index};
  seq = 0;
  notes.clear();
  return true;
}

bool report_alerts(ExportStats& st, const char* name) {
  if (held.empty()) return false;
  report_failure(st, name, "");
  return true;
}

void report_failure(ExportStats& st, const char* name, const char* why) {
  st.failed++;
  std::string reasons;
  for (const HeldReason& a : held) {
    if (!a.missing.empty()) {
      report_missing_file(st, a.missing.c_str(), false);
      continue;
    }
    if (reasons.find(a.text) != std::string::npos) continue;  // said already
    if (!reasons.empty()) reasons += "; ";
    reasons += a.text;
  }
  const bool only_missing = !held.empty() && reasons.empty();
  held.clear();
  if (only_missing) return;  // the missing file's line at the end names it
  emit(std::string(name) + ": " + (reasons.empty() ? why : reasons));
}

void set_stop_flag(int* flag, bool stopped) {
  own_stop = stopped;
  stop_flag = flag ? flag : &own_stop;
}

bool export_stopped() { return __atomic_load_n(stop_flag, __ATOMIC_RELAXED) != 0; }

void report_write_failure(ExportStats& st, const char* name, int err) {
  // The saver's own alert ("cannot be written!") is what this line says.
  held.clear();
  if (err == OUT_REFUSED) {
    report_failure(st, name, "would overwrite a file of the game");
    return;
  }
  st.failed++;
  if (out_error_is_full(err)) {
    // The output can take no more: the first process to meet that says it
    // once, and every process stops.
    if (__atomic_exchange_n(stop_flag, 1, __ATOMIC_ACQ_REL)) return;
  }
  emit(std::string(name) + ": cannot be written" + (err ? std::string(": ") + strerror(err) : ""));
}

void report_missing_file(ExportStats& st, const char* path, bool count) {
  if (count) st.failed++;
  MissingFile& m = missing[path];
  if (m.entries.empty()) m.first = current;
  m.entries.insert(current.index);
}

void report_skipped(ExportStats& st, const char* name, unsigned entries) {
  st.skipped += (int)entries;
  char line[160];
  snprintf(line, sizeof line, "%s: %u table %s no %s, skipped", name, entries,
           entries == 1 ? "entry is" : "entries are", entries == 1 ? "picture" : "pictures");
  emit(line, false, true);
}

void report_note(const char* name, const std::string& what) {
  emit(std::string(name) + ": " + what, false, true);
}

void report_once(const std::string& text) {
  if (said_once.insert(text).second)
    emit(text, true, true);
  else
    notes.push_back(text);
}

const std::vector<std::string>& entry_notes() { return notes; }

std::vector<MissingTally> take_missing_tallies() {
  std::vector<MissingTally> out;
  for (const auto& m : missing)
    out.push_back({m.first, m.second.first, std::vector<int>(m.second.entries.begin(), m.second.entries.end())});
  missing.clear();
  return out;
}

void add_missing_tally(const MissingTally& t) {
  MissingFile& m = missing[t.path];
  if (m.entries.empty() || t.first < m.first) m.first = t.first;
  m.entries.insert(t.entries.begin(), t.entries.end());
}

void end_export_report(ExportStats& st) {
  flush_strays();
  st.failed += stray_failures;
  stray_failures = 0;
  // One line for each missing game file, in the order they were met.
  std::vector<std::pair<EntryKey, const std::string*>> order;
  for (const auto& m : missing) order.push_back({m.second.first, &m.first});
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  current = {PASS_COUNT, 0};
  for (const auto& o : order) {
    size_t n = missing[*o.second].entries.size();
    char count[64];
    snprintf(count, sizeof count, ", %zu %s not exported", n, n == 1 ? "entry" : "entries");
    emit(*o.second + ": " + why_missing(*o.second) + count);
  }
  missing.clear();
  if (saved_ui) set_ui(saved_ui);
  saved_ui = nullptr;
}
