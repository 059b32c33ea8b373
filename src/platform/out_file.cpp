#include "platform/out_file.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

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
// chain of them, even one that leads to no file yet) the path it leads to.
bool follow_links(const char* path, std::string& out) {
  out = path;
  for (int hops = 0; hops < 16; hops++) {
    struct stat st;
    if (lstat(out.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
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

bool fail(int err) {
  last_error = err;
  return false;
}

void release(OutFile* o) {
  if (o->slot >= 0) pending_on[o->slot] = 0;
  o->slot = -1;
  o->f = nullptr;
}

}  // namespace

int out_last_error() { return last_error; }
void out_set_error(int err) { last_error = err; }

bool out_error_is_full(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

bool out_open(OutFile* o, const char* path) {
  last_error = 0;
  o->f = nullptr;
  o->slot = -1;
  o->err = 0;
  std::string target;
  if (!path || !path[0]) return fail(ENOENT);
  if (!follow_links(path, target)) return fail(errno);
  if (target.size() >= sizeof o->path) return fail(ENAMETOOLONG);
  memcpy(o->path, target.c_str(), target.size() + 1);
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  // A hidden name that tells what it becomes, short enough for any file
  // system's limit on a name.
  const std::string base = target.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 200);
  if (base.empty()) return fail(EISDIR);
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
    int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      const int err = errno;
      pending_on[slot] = 0;
      if (err == EEXIST) continue;
      return fail(err);
    }
    FILE* f = fdopen(fd, "wb");
    if (!f) {
      const int err = errno;
      close(fd);
      unlink(temp);
      pending_on[slot] = 0;
      return fail(err);
    }
    memcpy(o->temp, temp, (size_t)n + 1);
    o->f = f;
    o->slot = slot;
    return true;
  }
  return fail(EEXIST);
}

bool out_put(OutFile* o, const void* data, size_t size) {
  if (!o->f) return false;
  if (size == 0 || fwrite(data, 1, size, o->f) == size) return true;
  if (!o->err) o->err = errno ? errno : EIO;
  return false;
}

bool out_commit(OutFile* o) {
  if (!o->f) return fail(last_error);
  int err = o->err;
  errno = 0;
  if (fflush(o->f) != 0 && !err) err = errno ? errno : EIO;
  if (ferror(o->f) && !err) err = EIO;
  if (fclose(o->f) != 0 && !err) err = errno ? errno : EIO;
  o->f = nullptr;
  if (!err && rename(o->temp, o->path) != 0) err = errno;
  if (err) unlink(o->temp);
  release(o);
  if (err) return fail(err);
  last_error = 0;
  return true;
}

void out_abandon(OutFile* o) {
  if (o->f) {
    const int saved = errno;
    fclose(o->f);
    unlink(o->temp);
    errno = saved;
  }
  release(o);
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
