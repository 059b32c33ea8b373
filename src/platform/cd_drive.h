// The CD drive back end: an audio disc played by the drive itself through the
// Linux CD-ROM ioctls (table of contents, play by position, subchannel, pause,
// resume, stop, door).
#pragma once
#include "platform/cd_backend.h"

// Outcome of looking for the drive.
enum CdDriveFound {
  CD_DRIVE_NONE,    // no CD drive on this machine
  CD_DRIVE_OK,      // a drive is open (with or without a disc)
  CD_DRIVE_FAILED,  // a drive node is there but cannot be opened or is no CD drive
};

// Opens the first of /dev/cdrom, /dev/sr0 that exists.
int cd_drive_open();
void cd_drive_close();
bool cd_drive_is_open();
// True when the open drive holds a disc with at least one audio track.
bool cd_drive_has_audio();

const CdBackend* cd_drive_backend();

// The system calls the back end makes; tests put a fake drive here. Null
// members (or a null table) restore the real calls. Each returns what the
// system call returns, with errno set on failure.
struct CdDriveSys {
  int (*open)(const char* path, int flags);
  int (*ioctl)(int fd, unsigned long request, void* arg);
  int (*close)(int fd);
};
void cd_drive_set_sys(const CdDriveSys* sys);
