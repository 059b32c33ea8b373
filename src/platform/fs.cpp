/*
 * Finds, opens and measures game files on a case-sensitive disk and creates directories. A search
 * reads the whole directory when it starts and then hands out names from a sorted list, while a
 * single path is tried exactly first and only then compared name by name. Opening goes through the
 * same lookup and gives either a plain stdio stream or, while files are kept, a custom stream over
 * a shared descriptor. Those custom streams share one read buffer per file through the `kept`
 * table, and each has its own position.
 */
#include "platform/fs.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The matches are all gathered before the first is returned, so files created or deleted during a
// search do not change its results; `next` indexes the name to hand out next.
struct kv_finder {
  std::vector<std::string> names;
  size_t next = 0;
};

// Splits a path into its directory part (with the trailing '/', or empty)
// and its last part.
static void split_path(const char* path, std::string& dir, std::string& base) {
  const char* slash = strrchr(path, '/');
  if (slash) {
    dir.assign(path, slash - path + 1);
    base.assign(slash + 1);
  } else {
    dir.clear();
    base.assign(path);
  }
}

kv_finder* kv_findfirst(const char* pattern, kv_finddata* data) {
  std::string dir, base;
  split_path(pattern, dir, base);
  if (base.empty()) return nullptr;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return nullptr;
  kv_finder* f = new kv_finder;
  while (dirent* e = readdir(d)) {
    // FNM_PERIOD lets a leading dot match only a literal dot, so "*" does not return hidden files.
    if (fnmatch(base.c_str(), e->d_name, FNM_CASEFOLD | FNM_PERIOD) != 0) continue;
    std::string full = dir + e->d_name;
    struct stat st;
    if (stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // Skipping names too long for kv_finddata means the snprintf in kv_findnext never cuts one.
    if (strlen(e->d_name) >= KV_PATH) continue;
    f->names.push_back(e->d_name);
  }
  closedir(d);
  // Directory order is arbitrary; a sorted order makes every search repeatable.
  std::sort(f->names.begin(), f->names.end());
  // With no match the search is freed here, so a caller given nullptr has nothing to close.
  if (kv_findnext(f, data) != 0) {
    delete f;
    return nullptr;
  }
  return f;
}

int kv_findnext(kv_finder* f, kv_finddata* data) {
  // A null search counts as finished, and *data is left as it was at the end.
  if (!f || f->next >= f->names.size()) return -1;
  snprintf(data->name, sizeof data->name, "%s", f->names[f->next++].c_str());
  return 0;
}

void kv_findclose(kv_finder* f) { delete f; }

bool kv_escape_pattern(const char* name, char* out, size_t size) {
  size_t n = 0;
  for (const char* c = name; *c; c++) {
    bool special = *c == '*' || *c == '?' || *c == '[' || *c == '\\';
    // Keeps a byte free for the terminator. "a*" becomes three characters and needs size 4: with
    // size 3 the star fails, since 1 + 2 >= 3.
    if (n + (special ? 2 : 1) >= size) return false;
    if (special) out[n++] = '\\';
    out[n++] = *c;
  }
  // Reached with n >= size only for an empty name and size 0, where even the terminator has no
  // room.
  if (n >= size) return false;
  out[n] = 0;
  return true;
}

bool kv_exists(const char* pattern) {
  kv_finddata data;
  kv_finder* f = kv_findfirst(pattern, &data);
  if (!f) return false;
  kv_findclose(f);
  return true;
}

bool kv_resolve(const char* path, char* out, size_t size) {
  struct stat st;
  if (stat(path, &st) == 0 && S_ISREG(st.st_mode)) {
    // When out is path itself the name is already in place and nothing needs copying.
    if (out != path) {
      if (strlen(path) >= size) return false;
      memmove(out, path, strlen(path) + 1);
    }
    return true;
  }
  std::string dir, base;
  split_path(path, dir, base);
  if (base.empty()) return false;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool found = false;
  std::string full;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, base.c_str()) != 0) continue;
    full = dir + e->d_name;
    if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      found = true;
      break;
    }
  }
  closedir(d);
  // Out is written only on success, so a caller resolving in place still has its original path
  // after a failure.
  if (!found || full.size() >= size) return false;
  memcpy(out, full.c_str(), full.size() + 1);
  return true;
}

namespace {

// A file kept open: its descriptor, its length when it was opened, and the
// last stretch of it read. Streams seek about a lot (the stdio layer reads
// its buffer anew from a block boundary at every seek of a stream like
// these), and the stretch serves those reads without asking the system.
struct KeptFile {
  enum { WINDOW = 64 * 1024 };
  int fd = -1;
  off64_t size = 0;
  off64_t start = 0;  // where `bytes` was read from
  size_t have = 0;    // how many bytes it holds
  std::vector<char> bytes;
};

bool keeping = false;
std::unordered_map<std::string, std::unique_ptr<KeptFile>> kept;  // by the path asked for

// One stream over a kept file, with its own position.
struct KeptStream {
  // Not owned: the entry in `kept` owns it, so the stream may be read or sought only while that
  // entry stands.
  KeptFile* file;
  off64_t pos;
};

// Retries only when a signal interrupts the call; it may still return fewer than n bytes, as pread
// does.
ssize_t pread_all(int fd, char* buf, size_t n, off64_t at) {
  for (;;) {
    ssize_t r = pread(fd, buf, n, at);
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

ssize_t kept_read(void* cookie, char* buf, size_t n) {
  KeptStream* s = (KeptStream*)cookie;
  KeptFile& k = *s->file;
  if (s->pos >= k.size || n == 0) return 0;
  const bool inside = s->pos >= k.start && s->pos < k.start + (off64_t)k.have;
  if (!inside) {
    // The buffered stretch is left untouched here and can still serve later small reads.
    if (n >= KeptFile::WINDOW) {  // larger than the stretch: straight in
      ssize_t r = pread_all(k.fd, buf, n, s->pos);
      if (r > 0) s->pos += r;
      return r;
    }
    if (k.bytes.empty()) k.bytes.resize(KeptFile::WINDOW);
    // Rounds down to a multiple of 16384, so that short steps backwards often stay inside the
    // stretch. Position 100000 gives start 98304, and the 65536 bytes read from there reach up to
    // 163840. The position is at most 16383 bytes into the stretch, which leaves at least 49153
    // bytes ahead of it in a full one.
    k.start = s->pos & ~(off64_t)(KeptFile::WINDOW / 4 - 1);
    ssize_t r = pread_all(k.fd, k.bytes.data(), k.bytes.size(), k.start);
    // A failed read empties the stretch, so old bytes are not taken for those at the new start.
    k.have = r > 0 ? (size_t)r : 0;
    if (r < 0) return -1;
    // The file may have become shorter since its size was recorded; this reports the end instead
    // of letting the subtraction below wrap.
    if (s->pos >= k.start + (off64_t)k.have) return 0;
  }
  const size_t off = (size_t)(s->pos - k.start);
  // A request crossing the end of the stretch gets only the part held; the next call loads the
  // following stretch.
  const size_t m = std::min(n, k.have - off);
  memcpy(buf, k.bytes.data() + off, m);
  s->pos += (off64_t)m;
  return (ssize_t)m;
}

int kept_seek(void* cookie, off64_t* offset, int whence) {
  KeptStream* s = (KeptStream*)cookie;
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) {
    errno = EINVAL;
    return -1;
  }
  // SEEK_END counts from the length recorded at opening, not the file's present one.
  const off64_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->pos : s->file->size;
  // As lseek: any position from 0 on, past the end too (reads there end).
  if ((*offset < 0 && from + *offset < 0) || (*offset > 0 && from > INT64_MAX - *offset)) {
    errno = EINVAL;
    return -1;
  }
  s->pos = from + *offset;
  *offset = s->pos;
  return 0;
}

int kept_close(void* cookie) {
  delete (KeptStream*)cookie;
  return 0;
}

FILE* kept_stream(KeptFile* k) {
  KeptStream* s = new KeptStream{k, 0};
  cookie_io_functions_t io = {kept_read, nullptr, kept_seek, kept_close};
  FILE* f = fopencookie(s, "rb", io);
  // When no stream was made, kept_close will not run, so the position record is freed here.
  if (!f) delete s;
  return f;
}

}  // namespace

void kv_keep_open(bool keep) {
  if (!keep)
    for (auto& k : kept) close(k.second->fd);
  kept.clear();
  keeping = keep;
}

FILE* kv_open_read(const char* path) {
  if (keeping) {
    // The key is the path exactly as asked for, so a hit skips the disk lookup, and two spellings
    // of one file get separate entries and descriptors.
    auto it = kept.find(path);
    if (it != kept.end()) return kept_stream(it->second.get());
  }
  char real[KV_PATH];
  if (!kv_resolve(path, real, sizeof real)) return nullptr;
  if (!keeping) return fopen(real, "rb");
  const int fd = open(real, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return nullptr;
  }
  // The entry is made only after open and fstat have succeeded, so the table holds no entry
  // without a usable descriptor.
  std::unique_ptr<KeptFile>& k = kept[path];
  k.reset(new KeptFile);
  k->fd = fd;
  k->size = (off64_t)st.st_size;
  return kept_stream(k.get());
}

// Measures by seeking to the end and back. A null or unseekable stream gives 0, the same as an
// empty file.
long kv_file_length(FILE* f) {
  if (!f) return 0;
  long here = ftell(f);
  if (fseek(f, 0, SEEK_END) != 0) return 0;
  long len = ftell(f);
  fseek(f, here, SEEK_SET);
  return len < 0 ? 0 : len;
}

bool kv_same_dir(const char* a, const char* b) {
  struct stat sa, sb;
  if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return false;
  // Device and inode together identify a directory, so links and different spellings of its path
  // compare equal.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool kv_make_dirs(const char* dir) {
  std::string p;
  for (const char* c = dir; *c; c++) {
    p += *c;
    // Creates each prefix as its slash or the end is reached: "a/b" makes "a/" and then "a/b".
    // EEXIST is let through because parents usually exist; the stat below then checks that the
    // last one really is a directory.
    if ((*c == '/' || !c[1]) && p != "/" && mkdir(p.c_str(), 0777) != 0 && errno != EEXIST)
      return false;
  }
  struct stat st;
  if (!dir[0] || stat(dir, &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) errno = ENOTDIR;  // for the caller's message
  return S_ISDIR(st.st_mode);
}
