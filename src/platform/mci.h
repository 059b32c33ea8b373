// The command-string layer of the CD audio device.
//
// The CD audio module talks to its device in short text commands ("open
// cdaudio wait", "status cdaudio length track 3", "play cdaudio from 3 to
// 3:04:10:00"); each gets a reply text and an error code, and an error code
// has a text. The built-in sender answers the device "cdaudio" from two back
// ends: an audio disc in a CD drive (platform/cd_drive.h), or else the ripped
// tracks beside the loaded game (platform/cd_ripped.h).
//
// Commands: open, close, play [from P] [to P], pause, resume, stop,
// set ... time format tmsf|msf|milliseconds, set ... door open|closed,
// status ... mode | position [track N] | length [track N] | current track |
// number of tracks | type track N | media present | time format.
// Words are matched whatever their case; "wait" and "notify" are accepted and
// change nothing (every command is done when it returns).
//
// Positions are in the time format set: "tmsf" is track:minutes:seconds:frames
// within a track ("3" alone is the start of track 3), "msf" minutes:seconds:
// frames from the start of the disc, "milliseconds" a number. A frame is 1/75
// of a second. Lengths reply "mm:ss:ff" in tmsf and msf.
#pragma once
#include <cstddef>

// Error codes of the layer; 0 is success.
enum MciError {
  MCI_OK = 0,
  MCI_ERR_UNKNOWN_COMMAND,  // the first word is no command
  MCI_ERR_UNKNOWN_DEVICE,   // a device other than "cdaudio"
  MCI_ERR_NOT_OPEN,         // the device has not been opened
  MCI_ERR_MISSING,          // a word the command needs is missing
  MCI_ERR_BAD_WORD,         // a word the command does not take
  MCI_ERR_BAD_POSITION,     // a position that cannot be read
  MCI_ERR_OUT_OF_RANGE,     // a track or position outside the disc
  MCI_ERR_NO_DISC,          // no audio disc and no ripped tracks
  MCI_ERR_NO_TRACK,         // a ripped track that is not there
  MCI_ERR_NOT_AUDIO,        // play starting in a data track
  MCI_ERR_DRIVE_FAILED,     // the CD drive is there but cannot be used
  MCI_ERR_HARDWARE,         // the CD drive refused the command
  MCI_ERR_NO_DRIVE,         // the door of a drive that is not there
  MCI_ERR_READ,             // a ripped track cannot be decoded
  MCI_ERR_REPLY_TOO_LONG,   // the reply does not fit the buffer given
  MCI_ERR_COUNT
};

// Sends a command (at most 255 characters are read). The reply (always
// NUL-terminated, "" when there is none or on error) goes into reply, which
// holds size bytes; reply may be null when size is 0. Returns an MciError.
int mci_send(const char* command, char* reply, size_t size);

// The text of an error code into text (size bytes, NUL-terminated). Returns
// false for a code that is no error of this layer (the text then says so).
bool mci_error_text(int code, char* text, size_t size);

// The function mci_send passes commands to. Tests put a recording one here;
// null restores the built-in sender. Returns the previous one.
typedef int (*MciSender)(const char* command, char* reply, size_t size);
MciSender mci_set_sender(MciSender sender);

// The built-in sender itself (what mci_send uses by default).
int mci_execute(const char* command, char* reply, size_t size);
