// Helpers of the CD audio tests: a fake CD drive behind the back end's system
// calls, and ripped tracks written with libsndfile.
#pragma once
#include <gtest/gtest.h>
#include <linux/cdrom.h>
#include <sndfile.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/cd_drive.h"
#include "platform/mci.h"

namespace cd_test {

// A drive as the kernel shows it: which device nodes exist, the disc's table
// of contents, the subchannel, and every call the back end made.
struct FakeDrive {
  int cdrom_errno = ENOENT;  // errno of opening /dev/cdrom, 0 when it opens
  int sr0_errno = ENOENT;    // the same for /dev/sr0
  bool is_cd = true;         // CDROM_GET_CAPABILITY succeeds
  int status = CDS_DISC_OK;  // CDROM_DRIVE_STATUS
  bool toc_readable = true;
  int first = 1;
  std::vector<uint32_t> starts;  // absolute frame of each track from `first`, then the lead-out
  std::vector<bool> data;        // data track flags from `first`
  int audiostatus = CDROM_AUDIO_NO_STATUS;
  uint32_t abs_position = 0;
  int sub_track = 0;
  bool fail_play = false;
  std::vector<std::string> calls;  // ioctl names, in order
  cdrom_msf played = {};           // the last CDROMPLAYMSF
  std::string opened;              // path of the last successful open
  int open_fds = 0;
};

inline FakeDrive* fake = nullptr;

inline int fake_open(const char* path, int) {
  int e = std::string(path) == "/dev/cdrom" ? fake->cdrom_errno
          : std::string(path) == "/dev/sr0" ? fake->sr0_errno
                                             : ENOENT;
  if (e) {
    errno = e;
    return -1;
  }
  fake->opened = path;
  fake->open_fds++;
  return 42;
}

inline int fake_close(int) {
  fake->open_fds--;
  return 0;
}

inline void to_msf(uint32_t f, cdrom_msf0* m) {
  m->minute = (uint8_t)(f / 75 / 60);
  m->second = (uint8_t)(f / 75 % 60);
  m->frame = (uint8_t)(f % 75);
}

inline int fake_ioctl(int, unsigned long request, void* arg) {
  auto fail = [](int e) {
    errno = e;
    return -1;
  };
  switch (request) {
    case CDROM_GET_CAPABILITY:
      return fake->is_cd ? CDC_PLAY_AUDIO | CDC_OPEN_TRAY : fail(ENOTTY);
    case CDROM_DRIVE_STATUS: return fake->status;
    case CDROM_MEDIA_CHANGED: return 0;
    case CDROMREADTOCHDR: {
      fake->calls.push_back("READTOCHDR");
      if (!fake->toc_readable || fake->starts.empty()) return fail(EIO);
      auto* h = (cdrom_tochdr*)arg;
      h->cdth_trk0 = (uint8_t)fake->first;
      h->cdth_trk1 = (uint8_t)(fake->first + (int)fake->starts.size() - 2);
      return 0;
    }
    case CDROMREADTOCENTRY: {
      auto* e = (cdrom_tocentry*)arg;
      int i = e->cdte_track == CDROM_LEADOUT ? (int)fake->starts.size() - 1 : e->cdte_track - fake->first;
      if (i < 0 || i >= (int)fake->starts.size() || e->cdte_format != CDROM_MSF) return fail(EINVAL);
      to_msf(fake->starts[(size_t)i], &e->cdte_addr.msf);
      e->cdte_ctrl = i < (int)fake->data.size() && fake->data[(size_t)i] ? CDROM_DATA_TRACK : 0;
      return 0;
    }
    case CDROMPLAYMSF:
      fake->calls.push_back("PLAYMSF");
      if (fake->fail_play) return fail(EIO);
      fake->played = *(cdrom_msf*)arg;
      fake->audiostatus = CDROM_AUDIO_PLAY;
      return 0;
    case CDROMSUBCHNL: {
      auto* s = (cdrom_subchnl*)arg;
      if (s->cdsc_format != CDROM_MSF) return fail(EINVAL);
      s->cdsc_audiostatus = (uint8_t)fake->audiostatus;
      s->cdsc_trk = (uint8_t)fake->sub_track;
      to_msf(fake->abs_position, &s->cdsc_absaddr.msf);
      return 0;
    }
    case CDROMPAUSE: fake->calls.push_back("PAUSE"); return 0;
    case CDROMRESUME: fake->calls.push_back("RESUME"); return 0;
    case CDROMSTOP:
      fake->calls.push_back("STOP");
      if (fake->status != CDS_DISC_OK) return fail(ENOMEDIUM);
      fake->audiostatus = CDROM_AUDIO_COMPLETED;
      return 0;
    case CDROMEJECT: fake->calls.push_back("EJECT"); fake->status = CDS_TRAY_OPEN; return 0;
    case CDROMCLOSETRAY: fake->calls.push_back("CLOSETRAY"); fake->status = CDS_DISC_OK; return 0;
    default: return fail(ENOTTY);
  }
}

// Puts the fake drive behind the back end for the test's lifetime.
struct FakeDriveScope {
  FakeDrive drive;
  FakeDriveScope() {
    fake = &drive;
    static const CdDriveSys sys = {fake_open, fake_ioctl, fake_close};
    cd_drive_set_sys(&sys);
  }
  ~FakeDriveScope() {
    char reply[64];
    mci_send("close cdaudio", reply, sizeof reply);
    cd_drive_set_sys(nullptr);
    fake = nullptr;
  }
};

// A disc of tracks with these lengths in frames, starting at 00:02:00 as
// pressed discs do; `data` marks data tracks.
inline void press(FakeDrive& d, const std::vector<uint32_t>& lengths, const std::vector<bool>& data) {
  d.starts.clear();
  uint32_t at = 150;
  for (uint32_t l : lengths) {
    d.starts.push_back(at);
    at += l;
  }
  d.starts.push_back(at);
  d.data = data;
}

inline uint32_t msf(unsigned m, unsigned s, unsigned f) { return (m * 60 + s) * 75 + f; }

// Writes a sine of `freq` Hz lasting `seconds`, at `rate` with `channels`, in
// the libsndfile format given (SF_FORMAT_WAV | SF_FORMAT_PCM_16 ...).
inline bool write_tone(const std::string& path, int format, double seconds, int rate = 44100,
                       int channels = 2, double freq = 440) {
  SF_INFO info = {};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  sf_count_t frames = (sf_count_t)std::llround(seconds * rate);
  std::vector<short> buf((size_t)frames * (size_t)channels);
  for (sf_count_t i = 0; i < frames; i++)
    for (int c = 0; c < channels; c++)
      buf[(size_t)i * (size_t)channels + (size_t)c] =
          (short)(12000 * std::sin(2 * M_PI * freq * (double)i / rate));
  bool ok = sf_writef_short(f, buf.data(), frames) == frames;
  return sf_close(f) == 0 && ok;
}

const int WAV = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
const int FLAC = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;

// Sends a command and gives the reply, or "error N".
inline std::string ask(const std::string& command) {
  char reply[256];
  int r = mci_send(command.c_str(), reply, sizeof reply);
  return r == MCI_OK ? std::string(reply) : "error " + std::to_string(r);
}

inline std::string err(int code) { return "error " + std::to_string(code); }

}  // namespace cd_test
