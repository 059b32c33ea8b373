// The export run: the exporters in this process, or spread over worker
// processes.
//
// The core keeps its state in process-wide variables (the open game file,
// the loaded room, the key), so the work is spread over processes, forked
// once the game's index is read. Each entry of each pass is one piece of
// work; every worker walks the same passes and takes each piece that no
// other worker has taken yet (a byte per piece in memory the workers share),
// so that a worker busy with a large room does not hold the others up.
// Each piece writes files of its own. A worker writes what it reports into a
// file of its own; once all have ended, the lines are printed in the order
// one process would have printed them, then the missing game files, then
// the summary: the files, the lines and the exit status are those of -j 1.
//
// Interrupts: SIGINT and SIGTERM end the export. Each process removes the
// temporary file it is writing (a file appears under its name only once it
// is complete); the main process first ends its workers and waits for them,
// then ends by the same signal (exit status 130 or 143 in the shell). A
// worker also ends when the main process is gone, however that ended.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "gamedata/game.h"
#include "gamedata/output_guard.h"
#include "platform/fs.h"
#include "platform/out_file.h"

namespace {

// ---- interrupts -------------------------------------------------------------

enum { MAX_WORKERS = 256 };
pid_t main_pid = 0;
volatile pid_t worker_pids[MAX_WORKERS];
volatile sig_atomic_t worker_count = 0;

void on_interrupt(int sig) {
  out_remove_pending();
  if (getpid() == main_pid) {
    const int n = worker_count;
    for (int k = 0; k < n; k++)
      if (worker_pids[k] > 0) kill(worker_pids[k], SIGTERM);
    for (int k = 0; k < n; k++)
      if (worker_pids[k] > 0)
        while (waitpid(worker_pids[k], nullptr, 0) < 0 && errno == EINTR) {
        }
  }
  // Ends by the signal itself, as if there had been no handler.
  signal(sig, SIG_DFL);
  raise(sig);
}

// SIGINT and SIGTERM, unless this process was started with them ignored.
void catch_interrupts() {
  main_pid = getpid();
  worker_count = 0;
  for (int sig : {SIGINT, SIGTERM}) {
    struct sigaction now, old;
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    memset(&now, 0, sizeof now);
    now.sa_handler = on_interrupt;
    sigemptyset(&now.sa_mask);
    sigaddset(&now.sa_mask, SIGINT);
    sigaddset(&now.sa_mask, SIGTERM);
    sigaction(sig, &now, nullptr);
  }
}

void block_interrupts(bool block, sigset_t* old) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigprocmask(block ? SIG_BLOCK : SIG_SETMASK, block ? &set : old, block ? old : nullptr);
}

// The passes of the run under way.
PassesFn run_passes = nullptr;

const ExportOptions* export_options = nullptr;
void export_passes(ExportStats& st) {
  const ExportOptions& o = *export_options;
  export_pictures(o, st);
  export_media(o, st);
  export_sounds(o, st);
  if (o.raw) export_raw(o, st);
}

void summary(const ExportStats& st) {
  std::string more;
  if (st.skipped) more += ", " + std::to_string(st.skipped) + " table entries skipped";
  if (st.undecoded) more += ", " + std::to_string(st.undecoded) + (st.undecoded == 1 ? " sound" : " sounds") + " not decoded";
  progress("%d written, %d failed%s", st.written, st.failed, more.c_str());
}

// ---- counting the pieces ----------------------------------------------------

int pieces = 0;
bool count_piece(int, int) {
  pieces++;
  return false;
}

// ---- what the workers share -------------------------------------------------

// Laid out in one shared mapping: the count of pieces done, the stop flag
// (set once the output can take no more), the piece each worker is on, and a
// byte per piece slot (PASS_COUNT * resource_count), set by the worker that
// takes it.
void* shared = nullptr;
size_t shared_size = 0;
int* finished = nullptr;  // pieces done, all workers together
int* stopped = nullptr;   // the stop flag of report.cpp, shared
int* working = nullptr;   // the piece slot each worker is on, -1 none
uint8_t* taken = nullptr;
int slots = 0;            // resource_count when the workers were forked
int worker = -1;         // this worker's number
FILE* records = nullptr;  // this worker's reports
bool open_piece = false;

void put(const void* p, size_t n) { fwrite(p, 1, n, records); }
void put_int(int v) { put(&v, sizeof v); }
void put_text(const std::string& s) {
  put_int((int)s.size());
  put(s.data(), s.size());
}

void record_line(const ReportLine& l) {
  fputc('L', records);
  put_int(l.key.pass);
  put_int(l.key.index);
  put_int(l.seq);
  put_int(l.once);
  put_int(l.note);
  put_text(l.text);
}

void piece_done() {
  if (!open_piece) return;
  open_piece = false;
  working[worker] = -1;
  fflush(records);
  __atomic_add_fetch(finished, 1, __ATOMIC_RELAXED);
}

// The entry filter of a worker: takes the piece unless another worker has.
bool take_piece(int pass, int index) {
  piece_done();
  if (pass < 0 || pass >= PASS_COUNT || index < 0 || index >= slots) return false;
  const int slot = pass * slots + index;
  if (__atomic_exchange_n(&taken[slot], 1, __ATOMIC_ACQ_REL)) return false;
  working[worker] = slot;
  open_piece = true;
  return true;
}

[[noreturn]] void work() {
  set_report_sink(record_line);
  set_entry_filter(take_piece);
  set_progress_quiet(true);
  ExportStats st;
  begin_export_report();
  run_passes(st);
  piece_done();
  std::vector<MissingTally> tallies = take_missing_tallies();
  end_export_report(st);
  for (const MissingTally& t : tallies) {
    fputc('M', records);
    put_text(t.path);
    put_int(t.first.pass);
    put_int(t.first.index);
    put_int((int)t.entries.size());
    for (int e : t.entries) put_int(e);
  }
  fputc('S', records);
  put_int(st.written);
  put_int(st.failed);
  put_int(st.skipped);
  put_int(st.undecoded);
  bool ok = fflush(records) == 0 && !ferror(records);
  _exit(ok ? 0 : 3);
}

// ---- reading a worker's reports ---------------------------------------------

struct Reader {
  FILE* f;
  bool bad = false;
  bool get(void* p, size_t n) {
    if (!bad && fread(p, 1, n, f) != n) bad = true;
    return !bad;
  }
  int get_int() {
    int v = 0;
    get(&v, sizeof v);
    return v;
  }
  std::string get_text() {
    int n = get_int();
    if (bad || n < 0 || n > (1 << 20)) {
      bad = true;
      return "";
    }
    std::string s((size_t)n, '\0');
    get(&s[0], (size_t)n);
    return s;
  }
};

// Reads the reports of one worker; false when they end before its stats.
bool read_records(FILE* f, std::vector<ReportLine>& lines, ExportStats& st) {
  rewind(f);
  Reader r{f};
  for (;;) {
    int c = fgetc(f);
    if (c == 'L') {
      ReportLine l;
      l.key.pass = r.get_int();
      l.key.index = r.get_int();
      l.seq = r.get_int();
      l.once = r.get_int() != 0;
      l.note = r.get_int() != 0;
      l.text = r.get_text();
      if (r.bad) return false;
      lines.push_back(l);
    } else if (c == 'M') {
      MissingTally t;
      t.path = r.get_text();
      t.first.pass = r.get_int();
      t.first.index = r.get_int();
      int n = r.get_int();
      for (int i = 0; i < n && !r.bad; i++) t.entries.push_back(r.get_int());
      if (r.bad) return false;
      add_missing_tally(t);
    } else if (c == 'S') {
      st.written += r.get_int();
      st.failed += r.get_int();
      st.skipped += r.get_int();
      st.undecoded += r.get_int();
      return !r.bad;
    } else {
      return false;
    }
  }
}

// The progress line on a terminal, rewritten in place.
void show_progress(int total) {
  if (!stderr_is_terminal()) return;
  fprintf(stderr, "\rkorvane-cli: %d of %d entries",
          __atomic_load_n(finished, __ATOMIC_RELAXED), total);
  fflush(stderr);
}

}  // namespace

void run_export(const ExportOptions& o, ExportStats& st, int jobs) {
  export_options = &o;
  // Before the workers are forked: each has them.
  if (o.wants("scripts")) find_global_scripts();
  run_pieces(export_passes, st, jobs);
  export_options = nullptr;
}

// For the length of a run: the game files are opened once (by each worker)
// rather than for every entry, and the output directory and the game
// directory are looked at once rather than for every file.
namespace {
struct RunScope {
  RunScope() {
    kv_keep_open(true);
    guard_output(true);
  }
  ~RunScope() {
    guard_output(false);
    kv_keep_open(false);
  }
};
}  // namespace

void run_pieces(PassesFn passes, ExportStats& st, int jobs) {
  RunScope scope;
  run_passes = passes;
  catch_interrupts();
  set_stop_flag(nullptr);
  // The pieces of work: what the passes would start, none done.
  pieces = 0;
  set_entry_filter(count_piece);
  {
    ExportStats none;
    run_passes(none);
  }
  set_entry_filter(nullptr);
  const int total = pieces;
  if (jobs > total) jobs = total;

  slots = resource_count;
  if (jobs > MAX_WORKERS) jobs = MAX_WORKERS;
  shared_size = sizeof(int) * (2 + (size_t)jobs) + (size_t)PASS_COUNT * (size_t)slots;
  void* mem = jobs > 1 ? mmap(nullptr, shared_size, PROT_READ | PROT_WRITE,
                              MAP_SHARED | MAP_ANONYMOUS, -1, 0)
                       : MAP_FAILED;
  if (mem == MAP_FAILED) {
    // One process: the lines go out as they come.
    begin_export_report();
    run_passes(st);
    end_export_report(st);
    summary(st);
    return;
  }
  shared = mem;
  memset(mem, 0, shared_size);
  finished = (int*)mem;
  stopped = finished + 1;
  working = stopped + 1;
  set_stop_flag(stopped);
  taken = (uint8_t*)(working + jobs);
  for (int w = 0; w < jobs; w++) working[w] = -1;

  std::vector<pid_t> pids;
  std::vector<FILE*> files;
  std::vector<int> ids;  // the worker number of each
  fflush(stdout);
  fflush(stderr);
  for (int w = 0; w < jobs; w++) {
    FILE* f = tmpfile();
    // An interrupt between the fork and the record of the worker's number
    // waits until the main process knows the worker.
    sigset_t old;
    block_interrupts(true, &old);
    pid_t pid = f ? fork() : -1;
    if (pid == 0) {
      // The worker ends with the main process, also when that has already
      // ended before this line.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != main_pid) _exit(3);
      block_interrupts(false, &old);
      worker = w;
      records = f;
      work();
    }
    if (pid > 0) worker_pids[worker_count++] = pid;
    block_interrupts(false, &old);
    if (pid < 0) {
      // A worker fewer: the others take its share.
      if (f) fclose(f);
      working[w] = -1;
      continue;
    }
    pids.push_back(pid);
    files.push_back(f);
    ids.push_back(w);
  }
  if (pids.empty()) {  // no worker could be started: this process does it all
    set_stop_flag(nullptr);
    munmap(mem, shared_size);
    shared = nullptr;
    begin_export_report();
    run_passes(st);
    end_export_report(st);
    summary(st);
    return;
  }

  // Wait for the workers, the progress line shown meanwhile.
  std::vector<int> status(pids.size(), 0);
  size_t left = pids.size();
  const bool terminal = stderr_is_terminal();
  while (left) {
    for (size_t k = 0; k < pids.size(); k++) {
      if (!pids[k]) continue;
      pid_t r = waitpid(pids[k], &status[k], terminal ? WNOHANG : 0);
      if (r == pids[k] || (r < 0 && errno != EINTR)) {
        // Reaped: its number may be another process's from now on.
        worker_pids[k] = 0;
        pids[k] = 0;
        left--;
      }
    }
    if (terminal) {
      show_progress(total);
      if (left) usleep(100000);
    }
  }
  if (terminal) fputc('\n', stderr);

  // The workers' reports, merged into the order of one run.
  begin_export_report();
  std::vector<ReportLine> lines;
  for (size_t k = 0; k < files.size(); k++) {
    const bool exited = WIFEXITED(status[k]) && WEXITSTATUS(status[k]) == 0;
    const bool whole = read_records(files[k], lines, st);
    fclose(files[k]);
    if (exited && whole) continue;
    // A worker that ended before its work was done: the piece it was on is
    // a failure.
    st.failed++;
    const int slot = working[ids[k]];
    std::string what = "a worker process";
    EntryKey key{PASS_COUNT, 0};
    if (slot >= 0) {
      key = {slot / slots, slot % slots};
      what = resource_list[key.index].label;
    }
    char why[64];
    if (WIFSIGNALED(status[k]))
      snprintf(why, sizeof why, "export stopped by signal %d", WTERMSIG(status[k]));
    else
      snprintf(why, sizeof why, "export stopped");
    lines.push_back({key, 1 << 30, "korvane-cli: " + what + ": " + why + "\n"});
  }
  std::stable_sort(lines.begin(), lines.end(), [](const ReportLine& a, const ReportLine& b) {
    if (a.key < b.key) return true;
    if (b.key < a.key) return false;
    return a.seq < b.seq;
  });
  // A line each worker said once is said once in all.
  std::set<std::string> said;
  for (const ReportLine& l : lines)
    if (!l.once || said.insert(l.text).second) deliver_line(l);
  end_export_report(st);
  summary(st);
  worker_count = 0;
  // A stop holds for what the caller writes after the pieces too, as it
  // does in one process.
  set_stop_flag(nullptr, export_stopped());
  munmap(mem, shared_size);
  shared = nullptr;
}
