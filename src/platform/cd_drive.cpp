/*
 * Plays an audio CD through the Linux CD-ROM ioctls and offers this as a CdBackend table.
 * cd_drive_open stores the one descriptor that the operations share; without it they report an
 * error or a state of not ready. Positions are frames inside the program and minute, second, frame
 * at the drive, converted here both ways. The table of contents is cached until the drive's
 * status, a changed disc, the door or a close makes it stale.
 */
#include "platform/cd_drive.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>  // CDSL_CURRENT

#include "platform/mci.h"

// ---- system calls ----------------------------------------------------------

static int sys_open(const char* path, int flags) { return open(path, flags); }
static int sys_ioctl(int fd, unsigned long request, void* arg) { return ioctl(fd, request, arg); }
static int sys_close(int fd) { return close(fd); }

static CdDriveSys sys = {sys_open, sys_ioctl, sys_close};

void cd_drive_set_sys(const CdDriveSys* s) {
  sys.open = s && s->open ? s->open : sys_open;
  sys.ioctl = s && s->ioctl ? s->ioctl : sys_ioctl;
  sys.close = s && s->close ? s->close : sys_close;
}

// An ioctl whose argument is a number rather than a pointer.
static int ioctl_value(int fd, unsigned long request, long value) {
  // The number travels in the pointer argument itself; nothing is dereferenced.
  return sys.ioctl(fd, request, (void*)value);
}

// ---- state -----------------------------------------------------------------

static int drive = -1;         // open descriptor, -1 when none
// Meaningful only while toc_valid is true.
static CdToc toc_cache;        // table of contents of the disc in the drive
static bool toc_valid = false;

// Minute 0, second 2, frame 0 gives 150.
static uint32_t msf_frames(const cdrom_msf0& a) {
  return ((uint32_t)a.minute * 60 + a.second) * CD_FPS + a.frame;
}

// The reverse of msf_frames: 10000 frames give 2 minutes, 13 seconds, 25 frames.
static void frames_msf(uint32_t f, uint8_t* m, uint8_t* s, uint8_t* fr) {
  *fr = (uint8_t)(f % CD_FPS);
  *s = (uint8_t)(f / CD_FPS % 60);
  // Minutes have one byte at the drive, so larger values stop at 255 instead of wrapping to a
  // small address.
  uint32_t min = f / CD_FPS / 60;
  *m = (uint8_t)(min > 255 ? 255 : min);
}

int cd_drive_open() {
  // Opening again must not leak the earlier descriptor or keep its table of contents.
  cd_drive_close();
  static const char* const paths[] = {"/dev/cdrom", "/dev/sr0"};
  for (const char* path : paths) {
    // Without O_NONBLOCK the open fails on a drive with no disc in it.
    int fd = sys.open(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
      // No node, or a node without a device behind it: look further.
      if (errno == ENOENT || errno == ENXIO || errno == ENODEV) continue;
      // Other errors, such as a refused permission, end the search: the second path is not tried.
      return CD_DRIVE_FAILED;
    }
    if (ioctl_value(fd, CDROM_GET_CAPABILITY, 0) < 0) {  // not a CD drive
      sys.close(fd);
      return CD_DRIVE_FAILED;
    }
    drive = fd;
    return CD_DRIVE_OK;
  }
  return CD_DRIVE_NONE;
}

void cd_drive_close() {
  if (drive >= 0) sys.close(drive);
  drive = -1;
  toc_valid = false;
}

bool cd_drive_is_open() { return drive >= 0; }

// The drive's own view of its tray and disc (CDS_*), or -1 when it gives none.
static int drive_status() {
  int s = ioctl_value(drive, CDROM_DRIVE_STATUS, CDSL_CURRENT);
  // Both a failed call and "no information" become -1, which callers take as unknown and carry on
  // to ask the disc itself.
  return s < 0 || s == CDS_NO_INFO ? -1 : s;
}

// Reads the table of contents from the drive.
static int read_toc(CdToc* out) {
  cdrom_tochdr hdr = {};
  if (sys.ioctl(drive, CDROMREADTOCHDR, &hdr) < 0) return MCI_ERR_NO_DISC;
  int first = hdr.cdth_trk0, last = hdr.cdth_trk1;
  if (first < 1 || last < first || last > CD_MAX_TRACKS) return MCI_ERR_NO_DISC;
  *out = CdToc();
  out->count = last;
  // With 99 tracks the lead-out goes into starts[100], hence two slots more than the track limit.
  uint32_t starts[CD_MAX_TRACKS + 2] = {};
  // One step past the last track fetches the lead-out, whose start closes the last track.
  for (int t = first; t <= last + 1; t++) {
    cdrom_tocentry e = {};
    e.cdte_track = (uint8_t)(t > last ? CDROM_LEADOUT : t);
    e.cdte_format = CDROM_MSF;
    if (sys.ioctl(drive, CDROMREADTOCENTRY, &e) < 0) return MCI_ERR_HARDWARE;
    starts[t] = msf_frames(e.cdte_addr.msf);
    if (t <= last) out->track[t].audio = !(e.cdte_ctrl & CDROM_DATA_TRACK);
  }
  // A disc may number its tracks from above 1; the numbers below are marked absent so that
  // track[n] still means track n.
  for (int t = 1; t < first; t++) out->track[t].present = false;
  for (int t = first; t <= last; t++) {
    CdTrack& tr = out->track[t];
    tr.start = starts[t];
    // Starts of 20000 and 35000 give 15000 frames; starts that do not rise give 0, since the
    // unsigned difference would wrap.
    tr.length = starts[t + 1] > starts[t] ? starts[t + 1] - starts[t] : 0;
  }
  for (int t = 1; t < first; t++) out->track[t].start = starts[first];
  out->end = starts[last + 1];
  return MCI_OK;
}

static int drive_toc(CdToc* out) {
  if (drive < 0) return MCI_ERR_NO_DISC;
  int s = drive_status();
  // An unknown status (-1) passes this test, so a drive that cannot report its state can still be
  // read.
  if (s >= 0 && s != CDS_DISC_OK) {
    toc_valid = false;
    return MCI_ERR_NO_DISC;
  }
  // A negative answer, from a drive that cannot tell, leaves the cache in use.
  if (ioctl_value(drive, CDROM_MEDIA_CHANGED, CDSL_CURRENT) > 0) toc_valid = false;
  if (!toc_valid) {
    int r = read_toc(&toc_cache);
    // toc_valid is still false here, so a half-filled cache is not handed out and the next call
    // reads again.
    if (r != MCI_OK) return r;
    toc_valid = true;
  }
  *out = toc_cache;
  return MCI_OK;
}

bool cd_drive_has_audio() {
  CdToc toc;
  if (drive_toc(&toc) != MCI_OK) return false;
  for (int t = 1; t <= toc.count; t++)
    if (toc.track[t].audio) return true;
  return false;
}

static int drive_play(uint32_t from, uint32_t to) {
  if (drive < 0) return MCI_ERR_NO_DISC;
  cdrom_msf m = {};
  frames_msf(from, &m.cdmsf_min0, &m.cdmsf_sec0, &m.cdmsf_frame0);
  // The drive stops before the sector at the end address.
  frames_msf(to, &m.cdmsf_min1, &m.cdmsf_sec1, &m.cdmsf_frame1);
  return sys.ioctl(drive, CDROMPLAYMSF, &m) < 0 ? MCI_ERR_HARDWARE : MCI_OK;
}

static int simple(unsigned long request) {
  if (drive < 0) return MCI_ERR_NO_DISC;
  return ioctl_value(drive, request, 0) < 0 ? MCI_ERR_HARDWARE : MCI_OK;
}

static int drive_stop() { return simple(CDROMSTOP); }
static int drive_pause() { return simple(CDROMPAUSE); }
static int drive_resume() { return simple(CDROMRESUME); }

static int drive_status_op(CdStatus* out) {
  *out = CdStatus();
  // A missing drive is a state, not an error: the mode stays CD_NOT_READY.
  if (drive < 0) return MCI_OK;
  int s = drive_status();
  if (s == CDS_TRAY_OPEN) {
    out->mode = CD_DOOR_OPEN;
    return MCI_OK;
  }
  if (s == CDS_NO_DISC || s == CDS_DRIVE_NOT_READY) return MCI_OK;  // not ready
  cdrom_subchnl sc = {};
  sc.cdsc_format = CDROM_MSF;
  // Set before the subchannel is read, so a drive that refuses that read counts as stopped, at
  // position 0 and track 0.
  out->mode = CD_STOPPED;
  if (sys.ioctl(drive, CDROMSUBCHNL, &sc) < 0) return MCI_OK;
  // Audio states other than playing and paused, such as completed, stay CD_STOPPED.
  if (sc.cdsc_audiostatus == CDROM_AUDIO_PLAY)
    out->mode = CD_PLAYING;
  else if (sc.cdsc_audiostatus == CDROM_AUDIO_PAUSED)
    out->mode = CD_PAUSED;
  // The absolute address, not the one within the track, so it compares directly with
  // CdTrack::start.
  out->position = msf_frames(sc.cdsc_absaddr.msf);
  out->track = sc.cdsc_trk <= CD_MAX_TRACKS ? sc.cdsc_trk : 0;
  return MCI_OK;
}

static int drive_door(bool open) {
  if (drive < 0) return MCI_ERR_NO_DRIVE;
  // Dropped before the command is sent, so even a failed eject leads to a fresh read.
  toc_valid = false;
  return simple(open ? CDROMEJECT : CDROMCLOSETRAY);
}

const CdBackend* cd_drive_backend() {
  // The order must match the members of CdBackend, as they are filled by position.
  static const CdBackend b = {drive_toc, drive_play, drive_stop, drive_pause,
                              drive_resume, drive_status_op, drive_door};
  return &b;
}
