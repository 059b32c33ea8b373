#include "platform/out_file.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int last_error = 0;

// The temporary files open now, for out_remove_pending. A slot's name is
// written before the slot is marked in use, and the mark is cleared before
// the name is reused, so a signal handler never reads a half-written name.
enum { PENDING = 8 };
char pending[PENDING][KV_PATH];
volatile sig_atomic_t pending_on[PENDING];

unsigned serial = 0;  // makes the temporary names of one process differ

// Where writing `path` lands: the path itself, or for a symbolic link (a
// chain of them, even one that leads to no file yet) the path it leads to;
// *exists tells whether a file (not a link) of that name is there, and *st
// what lstat says of it.
bool follow_links(const char* path, std::string& out, struct stat* st, bool* exists) {
  out = path;
  for (int hops = 0; hops < 16; hops++) {
    if (lstat(out.c_str(), st) != 0) {
      *exists = false;
      return true;
    }
    *exists = true;
    if (!S_ISLNK(st->st_mode)) return true;
    char target[KV_PATH];
    ssize_t n = readlink(out.c_str(), target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = 0;
    size_t slash = out.rfind('/');
    out = target[0] == '/' || slash == std::string::npos ? std::string(target)
                                                          : out.substr(0, slash + 1) + target;
  }
  errno = ELOOP;
  return false;
}

// The output root ("" none), and the last directory below it made sure of.
std::string root, real_dir;

// True when `path` lies below the output root.
bool below_root(const std::string& path) {
  return !root.empty() && path.size() > root.size() && path.compare(0, root.size(), root) == 0;
}

// Makes every directory of `dir` below the output root a directory of its
// own: a link in the way (to whatever, or to nothing) is removed and a
// directory made in its place, a missing one is made. False with errno set
// (ENOTDIR for a file in the way).
bool real_dirs(const std::string& dir) {
  for (size_t at = root.size(); at < dir.size();) {
    size_t slash = dir.find('/', at);
    if (slash == std::string::npos) slash = dir.size();
    const std::string p = dir.substr(0, slash);
    at = slash + 1;
    if (p.size() <= root.size()) continue;
    struct stat st;
    if (lstat(p.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      if (!S_ISLNK(st.st_mode)) {
        errno = ENOTDIR;
        return false;
      }
      if (unlink(p.c_str()) != 0) return false;
    } else if (errno != ENOENT) {
      return false;
    }
    if (mkdir(p.c_str(), 0777) != 0) return false;
  }
  return true;
}

OutGuard guard = nullptr;
// The last path the guard let through, and where it lands; `passed_unseen`:
// it was judged as a name no file has yet, without asking the file system
// (a file below the output root in a directory made sure of), and is looked
// at again should a file turn out to have its name when it is given.
std::string passed_path, passed_target;
bool passed_unseen = false;

// The guard's judgement of `path` as the file system has it now: where its
// links lead (into *target) and what is there.
bool refused_as_it_is(const char* path, std::string* target) {
  struct stat st;
  bool exists = false;
  if (!follow_links(path, *target, &st, &exists)) {
    // A link that leads nowhere it can be followed (a loop, too long a
    // chain) is refused, unless the file is to take its place.
    if (!below_root(path) || lstat(path, &st) != 0) return true;
    *target = path;
    exists = true;
  }
  return guard(target->c_str(), exists ? &st : nullptr);
}

bool fail(int err) {
  last_error = err;
  return false;
}

void release(OutFile* o) {
  if (o->slot >= 0) pending_on[o->slot] = 0;
  o->slot = -1;
}

}  // namespace

void out_set_guard(OutGuard refuses) {
  guard = refuses;
  passed_path.clear();
}

bool out_guarded() { return guard != nullptr; }

bool out_refused(const char* path) {
  if (!guard || !path) return false;
  if (passed_path == path) return false;
  std::string target;
  const std::string p(path);
  if (below_root(p) && !real_dir.empty() && p.compare(0, p.rfind('/') + 1, real_dir) == 0) {
    // A file of the export in a directory of its own below the root: judged
    // as a name no file has yet, as it is unless an earlier output is
    // written over. Whether a file has it is left to the naming, which
    // finds that out at no cost (out_commit), and the guard then judges
    // that file.
    if (guard(path, nullptr)) return true;
    target = p;
    passed_unseen = true;
  } else {
    if (refused_as_it_is(path, &target)) return true;
    passed_unseen = false;
  }
  passed_path = path;
  passed_target = target;
  return false;
}

void out_set_root(const char* dir) {
  root = dir ? dir : "";
  if (!root.empty() && root.back() != '/') root += '/';
  real_dir.clear();
}

bool out_make_dirs(const char* dir) {
  std::string d = dir ? dir : "";
  if (!d.empty() && d.back() != '/') d += '/';
  if (!below_root(d)) return kv_make_dirs(dir);
  if (!kv_make_dirs(root.c_str()) || !real_dirs(d)) return false;
  real_dir = d;
  return true;
}

int out_last_error() { return last_error; }
void out_set_error(int err) { last_error = err; }

bool out_error_is_full(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

namespace {

// Whether files without a name can be given one here: linkat reaches such a
// file through /proc/self/fd, asked once.
bool unnamed_files() {
  static const bool proc = access("/proc/self/fd", X_OK) == 0;
  return proc;
}

// Gives the unnamed file open on fd the name `path`: by the descriptor
// itself where the system lets this process (AT_EMPTY_PATH; asked until it
// refuses once), else through /proc/self/fd. False with errno set.
bool link_unnamed(int fd, const char* path) {
  static bool by_descriptor = true;
  if (by_descriptor) {
    if (linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0) return true;
    if (errno != EPERM && errno != ENOENT && errno != EINVAL) return false;
    by_descriptor = false;
  }
  char via[64];
  snprintf(via, sizeof via, "/proc/self/fd/%d", fd);
  return linkat(AT_FDCWD, via, AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0;
}

// A name for the file open on o->fd beside its place (a hidden name that
// tells what it becomes, short enough for any file system's limit), linked
// (`link`: the unnamed file open on o->fd) or created; in o->temp, and in a
// pending slot while it is there.
bool make_temp(OutFile* o, const std::string& dir, const std::string& base, bool link) {
  int slot = -1;
  for (int i = 0; i < PENDING && slot < 0; i++)
    if (!pending_on[i]) slot = i;
  if (slot < 0) return fail(EMFILE);
  for (int tries = 0; tries < 100; tries++) {
    char temp[KV_PATH];
    int n = snprintf(temp, sizeof temp, "%s.%s.%ld-%u.part", dir.c_str(), base.c_str(),
                     (long)getpid(), serial++);
    if (n < 0 || (size_t)n >= sizeof temp) return fail(ENAMETOOLONG);
    memcpy(pending[slot], temp, (size_t)n + 1);
    pending_on[slot] = 1;
    int r = link ? (link_unnamed(o->fd, temp) ? 0 : -1)
                 : (o->fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (r < 0) {
      const int err = errno;
      pending_on[slot] = 0;
      if (err == EEXIST) continue;
      return fail(err);
    }
    memcpy(o->temp, temp, (size_t)n + 1);
    o->slot = slot;
    return true;
  }
  return fail(EEXIST);
}

bool write_all(int fd, const unsigned char* p, size_t n, int* err) {
  while (n) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (!*err) *err = w < 0 ? errno : EIO;
      return false;
    }
    p += w;
    n -= (size_t)w;
  }
  return true;
}

// Writes the buffered bytes.
bool drain(OutFile* o) {
  const bool ok = o->err == 0 && write_all(o->fd, o->buf, o->used, &o->err);
  o->used = 0;
  return ok;
}

void forget(OutFile* o) {
  free(o->buf);
  o->buf = nullptr;
  o->used = 0;
  o->fd = -1;
  release(o);
}

enum { BUFFER = 64 * 1024 };

}  // namespace

bool out_open(OutFile* o, const char* path, bool named) {
  last_error = 0;
  o->fd = -1;
  o->slot = -1;
  o->err = 0;
  o->temp[0] = 0;
  o->buf = nullptr;
  o->used = 0;
  o->look_again = false;
  std::string target;
  if (!path || !path[0]) return fail(ENOENT);
  const bool own_name = below_root(path);
  if (own_name) {
    // Below the output root the file's directories are directories of its
    // own before the guard judges the path.
    const std::string p(path);
    const std::string dir = p.substr(0, p.rfind('/') + 1);
    if (dir != real_dir) {
      if (!real_dirs(dir)) return fail(errno);
      real_dir = dir;
    }
  }
  if (guard) {
    if (out_refused(path)) return fail(OUT_REFUSED);
    target = passed_target;
    o->look_again = passed_unseen;
    passed_path.clear();
  } else if (!own_name) {
    struct stat st;
    bool exists;
    if (!follow_links(path, target, &st, &exists)) return fail(errno);
  }
  // Below the output root a link at the name is replaced, not written
  // through.
  if (own_name) target = path;
  if (target.size() >= sizeof o->path) return fail(ENAMETOOLONG);
  memcpy(o->path, target.c_str(), target.size() + 1);
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = target.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 200);
  if (base.empty()) return fail(EISDIR);
  o->buf = (unsigned char*)malloc(BUFFER);
  if (!o->buf) return fail(ENOMEM);
  if (!named && unnamed_files()) {
    o->fd = open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (o->fd >= 0) return true;
    // File systems without unnamed files say so in one of these ways; any
    // other reason is the directory's.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      const int err = errno;
      forget(o);
      return fail(err);
    }
  }
  if (make_temp(o, dir, base, false)) return true;
  const int err = last_error;
  forget(o);
  return fail(err);
}

bool out_put(OutFile* o, const void* data, size_t size) {
  if (o->fd < 0) return false;
  if (o->err) return false;
  const unsigned char* p = (const unsigned char*)data;
  if (o->used + size > BUFFER) {
    if (!drain(o)) return false;
    if (size > BUFFER) return write_all(o->fd, p, size, &o->err);
  }
  memcpy(o->buf + o->used, p, size);
  o->used += size;
  return true;
}

bool out_commit(OutFile* o) {
  if (o->fd < 0) return fail(last_error);
  drain(o);
  int err = o->err;
  if (!o->temp[0]) {
    // The unnamed file takes its name at once, or, where a file has the
    // name already, a temporary one first, which a rename then puts in the
    // old file's place.
    if (!err && !link_unnamed(o->fd, o->path)) {
      if (errno != EEXIST) {
        err = errno;
      } else {
        const size_t slash = std::string(o->path).rfind('/');
        const std::string target(o->path);
        const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
        const std::string base = target.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 200);
        if (!make_temp(o, dir, base, true)) err = last_error;
      }
    }
    if (!err && !o->temp[0]) {
      // Named already: a failed close takes the name away again.
      if (close(o->fd) != 0) {
        err = errno ? errno : EIO;
        unlink(o->path);
      }
      forget(o);
      if (err) return fail(err);
      last_error = 0;
      return true;
    }
  }
  if (close(o->fd) != 0 && !err) err = errno ? errno : EIO;
  // A name judged before any file had it: the guard judges the file that
  // has it now.
  std::string target;
  if (!err && o->temp[0] && o->look_again && guard && refused_as_it_is(o->path, &target)) err = OUT_REFUSED;
  if (!err && o->temp[0] && rename(o->temp, o->path) != 0) err = errno;
  if (err && o->temp[0]) unlink(o->temp);
  forget(o);
  if (err) return fail(err);
  last_error = 0;
  return true;
}

void out_abandon(OutFile* o) {
  if (o->fd >= 0) {
    const int saved = errno;
    close(o->fd);
    if (o->temp[0]) unlink(o->temp);
    errno = saved;
  }
  forget(o);
}

bool out_write_file(const char* path, const void* data, size_t size) {
  OutFile o;
  if (!out_open(&o, path)) return false;
  out_put(&o, data, size);
  return out_commit(&o);
}

void out_remove_pending() {
  for (int i = 0; i < PENDING; i++)
    if (pending_on[i]) unlink(pending[i]);
}
