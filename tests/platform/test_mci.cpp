// The command-string layer of the CD audio device: its parsing and errors,
// its replies for an audio disc in a (fake) drive, how it chooses between the
// drive and the ripped tracks, and the ripped tracks themselves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "cd_fixture.h"
#include "gamedata/game.h"
#include "platform/cd_ripped.h"
#include "platform/sound_setup.h"
#include "support/temp_dir.h"
#include "viewers/cdaudio.h"
#include "viewers/sound.h"

namespace {

using namespace cd_test;

// A disc of 12 tracks, the first a data track; track 3 lasts 04:10:00.
struct DriveDisc : ::testing::Test {
  // The fake drive stands in for the real one while the fixture lives. It is a member, so it is in
  // place before SetUp sends the first command.
  FakeDriveScope scope;
  FakeDrive& d = scope.drive;
  void SetUp() override {
    // With no game directory there are no ripped tracks, so the replies in these tests have to
    // come from the disc.
    game_dir[0] = '\0';
    // An errno of 0 lets the drive node open. The Ripped tests below keep the scope's default,
    // which behaves as a machine with no drive.
    d.cdrom_errno = 0;
    std::vector<uint32_t> lengths = {msf(5, 0, 0), msf(3, 0, 0), msf(4, 10, 0)};
    // Tracks 4 to 12 last 2 minutes, t seconds and 7 frames, so each length differs from its
    // neighbours' and a reply for the wrong track shows. Track 12, for example, is 02:12:07.
    for (int t = 4; t <= 12; t++) lengths.push_back(msf(2, t, 7));
    std::vector<bool> data(12, false);
    data[0] = true;
    press(d, lengths, data);
    ASSERT_EQ(ask("open cdaudio wait"), "");
    // Opening starts the device in msf. The positions in these tests have the form
    // track:minute:second:frame, so the format must be set before any of them is sent.
    ASSERT_EQ(ask("set cdaudio time format tmsf"), "");
  }
};

// Positions are read in tmsf. Seconds end at 59 and frames at 74, so 3:00:60:00 and 3:00:00:75 are
// malformed, while 3:04:10:01 is well formed but lies one frame past the end of track 3. A stretch
// must also end after it starts, which is why "from 3 to 3" is out of range.
TEST_F(DriveDisc, BadCommandsGiveTheirErrors) {
  struct Case {
    const char* command;
    int error;
  } cases[] = {
      {"", MCI_ERR_UNKNOWN_COMMAND},
      {"seek cdaudio to 3", MCI_ERR_UNKNOWN_COMMAND},
      {"play", MCI_ERR_MISSING},
      {"play videodisc", MCI_ERR_UNKNOWN_DEVICE},
      {"status cdaudio", MCI_ERR_MISSING},
      {"status cdaudio colour", MCI_ERR_BAD_WORD},
      {"status cdaudio type", MCI_ERR_MISSING},
      {"status cdaudio length track", MCI_ERR_MISSING},
      {"status cdaudio length track x", MCI_ERR_BAD_WORD},
      {"status cdaudio length track 13", MCI_ERR_OUT_OF_RANGE},
      {"status cdaudio length track 0", MCI_ERR_OUT_OF_RANGE},
      {"status cdaudio length track 3 4", MCI_ERR_BAD_WORD},
      {"play cdaudio from", MCI_ERR_MISSING},
      {"play cdaudio at 3", MCI_ERR_BAD_WORD},
      {"play cdaudio from 3 from 4", MCI_ERR_BAD_WORD},
      {"play cdaudio from 3:", MCI_ERR_BAD_POSITION},
      {"play cdaudio from 3:00:60:00", MCI_ERR_BAD_POSITION},
      {"play cdaudio from 3:00:00:75", MCI_ERR_BAD_POSITION},
      {"play cdaudio from 3:00:00:00:00", MCI_ERR_BAD_POSITION},
      {"play cdaudio from -3", MCI_ERR_BAD_POSITION},
      {"play cdaudio from 3:04:10:01", MCI_ERR_OUT_OF_RANGE},
      {"play cdaudio from 13", MCI_ERR_OUT_OF_RANGE},
      {"play cdaudio from 1", MCI_ERR_NOT_AUDIO},
      {"play cdaudio from 4 to 3", MCI_ERR_OUT_OF_RANGE},
      {"play cdaudio from 3 to 3", MCI_ERR_OUT_OF_RANGE},
      {"set cdaudio time format hours", MCI_ERR_BAD_WORD},
      {"set cdaudio time", MCI_ERR_MISSING},
      {"set cdaudio door ajar", MCI_ERR_BAD_WORD},
      {"set cdaudio volume 3", MCI_ERR_BAD_WORD},
      {"pause cdaudio now", MCI_ERR_BAD_WORD},
      {"open cdaudio alias cd", MCI_ERR_BAD_WORD},
  };
  // The cases run one after another on the same open device, so a refused command must not disturb
  // the ones after it.
  for (const Case& c : cases) EXPECT_EQ(ask(c.command), err(c.error)) << c.command;
  // Oversized input: a word too long, too many words, a command past 255
  // characters (cut there, so the number is cut too).
  EXPECT_EQ(ask("status cdaudio " + std::string(100, 'x')), err(MCI_ERR_BAD_WORD));
  std::string many = "status cdaudio";
  for (int i = 0; i < 20; i++) many += " mode";
  EXPECT_EQ(ask(many), err(MCI_ERR_BAD_WORD));
  // The words up to "track" take 27 characters, and 228 spaces bring them to 255. Both digits fall
  // beyond the limit, so the command arrives without its track number.
  std::string padded = "status cdaudio length track" + std::string(228, ' ') + "12";
  EXPECT_EQ(ask(padded), err(MCI_ERR_MISSING));
  // The first 253 characters and the digit make 254, which fits. The long run of spaces is
  // therefore accepted, and it was the cut that caused the error above.
  EXPECT_EQ(ask(padded.substr(0, 253) + "3"), "04:10:00");
  // No reply buffer: the command is still carried out.
  EXPECT_EQ(mci_send("status cdaudio number of tracks", nullptr, 0), MCI_OK);
  // A refused play, pause or door command must not reach the drive. The one request allowed is
  // reading the table of contents, which range checks need, and it may happen once at most.
  EXPECT_TRUE(d.calls.empty() || d.calls == std::vector<std::string>{"READTOCHDR"});
  char text[256];
  // Error codes run without gaps from 1 to MCI_ERR_COUNT - 1, and each needs a message of more
  // than 10 characters. A code added without its text fails here, and the count itself is not a
  // code.
  for (int e = 1; e < MCI_ERR_COUNT; e++) {
    EXPECT_TRUE(mci_error_text(e, text, sizeof text));
    EXPECT_GT(strlen(text), 10u) << e;
  }
  EXPECT_FALSE(mci_error_text(MCI_ERR_COUNT, text, sizeof text));
}

TEST_F(DriveDisc, RepliesFromTheTableOfContents) {
  // A map hands out its commands in sorted order, not as written here, so no reply may depend on
  // the one before it. The upper-case command checks that case is ignored.
  std::map<std::string, std::string> replies = {
      {"status cdaudio number of tracks", "12"},
      {"STATUS CDAUDIO Number Of Tracks", "12"},
      {"status cdaudio length track 3", "04:10:00"},
      {"status cdaudio length track 12", "02:12:07"},
      {"status cdaudio type track 1", "other"},
      {"status cdaudio type track 2", "audio"},
      {"status cdaudio position track 3", "03:00:00:00"},
      {"status cdaudio media present", "true"},
      {"status cdaudio time format", "tmsf"},
  };
  for (const auto& [command, reply] : replies) EXPECT_EQ(ask(command), reply) << command;
  // The disc's length runs from the first track to the lead-out.
  uint32_t total = d.starts.back() - d.starts.front();
  char want[16];
  // A second has 75 frames, so dividing by 75 gives seconds and the remainder is the frame. The
  // twelve lengths pressed in SetUp add up to 31:22:63.
  snprintf(want, sizeof want, "%02u:%02u:%02u", total / 75 / 60, total / 75 % 60, total % 75);
  EXPECT_EQ(ask("status cdaudio length"), want);
  // msf positions count from the start of the disc.
  ASSERT_EQ(ask("set cdaudio time format msf"), "");
  // Tracks 1 and 2 last 5 and 3 minutes, and the first track starts 2 seconds into the disc, as is
  // usual for CD addresses. That gives 08:02:00.
  EXPECT_EQ(ask("status cdaudio position track 3"), "08:02:00");
  ASSERT_EQ(ask("set cdaudio time format milliseconds"), "");
  // 04:10:00 is 250 seconds, thus 250000 milliseconds.
  EXPECT_EQ(ask("status cdaudio length track 3"), "250000");
}

TEST_F(DriveDisc, PlaysByPositionAndReportsTheSubchannel) {
  // The end position equals the whole length of track 3, one past its last frame. It is valid as
  // an end because the end is not played itself.
  EXPECT_EQ(ask("play cdaudio from 3 to 3:04:10:00"), "");
  // From the start of track 3 to the start of track 4.
  const cdrom_msf& p = d.played;
  EXPECT_EQ(msf(p.cdmsf_min0, p.cdmsf_sec0, p.cdmsf_frame0), d.starts[2]);
  EXPECT_EQ(msf(p.cdmsf_min1, p.cdmsf_sec1, p.cdmsf_frame1), d.starts[3]);

  d.audiostatus = CDROM_AUDIO_PLAY;
  // The drive reports an absolute address. The reply must subtract the start of the current track
  // and put the track number in front, which gives 03:01:02:03.
  d.abs_position = d.starts[2] + msf(1, 2, 3);
  d.sub_track = 3;
  EXPECT_EQ(ask("status cdaudio mode"), "playing");
  EXPECT_EQ(ask("status cdaudio position"), "03:01:02:03");
  EXPECT_EQ(ask("status cdaudio current track"), "3");
  EXPECT_EQ(ask("pause cdaudio"), "");
  // The test sets the state that the drive reports, since the mode is read from the drive's
  // subchannel.
  d.audiostatus = CDROM_AUDIO_PAUSED;
  EXPECT_EQ(ask("status cdaudio mode"), "paused");
  // Resuming plays from the paused position to the end kept by the module.
  EXPECT_EQ(ask("play cdaudio from 03:01:02:03 to 3:04:10:00"), "");
  // The reference p still names the drive's last play request, so it now shows the second one.
  EXPECT_EQ(msf(p.cdmsf_min0, p.cdmsf_sec0, p.cdmsf_frame0), d.abs_position);
  EXPECT_EQ(ask("stop cdaudio wait"), "");
  EXPECT_EQ(ask("status cdaudio mode"), "stopped");
  // Without an end, to the lead-out; a packed tmsf number is read too.
  EXPECT_EQ(ask("play cdaudio from 5"), "");
  EXPECT_EQ(msf(p.cdmsf_min1, p.cdmsf_sec1, p.cdmsf_frame1), d.starts.back());
  // The number is 4 + 256 = 260. Its low byte is the track and the next byte the minute, so it
  // means one minute into track 4. A plain 13 is read the same way, as track 13.
  EXPECT_EQ(ask("play cdaudio from " + std::to_string(4 | 1 << 8)), "");
  EXPECT_EQ(msf(p.cdmsf_min0, p.cdmsf_sec0, p.cdmsf_frame0), d.starts[3] + msf(1, 0, 0));
  // One read of the table of contents serves the whole test, and the status questions add no
  // entries to this list.
  EXPECT_EQ(d.calls, (std::vector<std::string>{"READTOCHDR", "PLAYMSF", "PAUSE", "PLAYMSF",
                                               "STOP", "PLAYMSF", "PLAYMSF"}));
  d.fail_play = true;
  EXPECT_EQ(ask("play cdaudio from 5"), err(MCI_ERR_HARDWARE));
}

TEST_F(DriveDisc, TheDoorAndAnEmptyDrive) {
  // This first question makes the module read the table of contents, so that there is something to
  // forget when the door opens.
  EXPECT_EQ(ask("status cdaudio number of tracks"), "12");
  EXPECT_EQ(ask("set cdaudio door open"), "");
  EXPECT_EQ(ask("status cdaudio mode"), "open");
  EXPECT_EQ(ask("status cdaudio number of tracks"), err(MCI_ERR_NO_DISC));
  EXPECT_EQ(ask("status cdaudio media present"), "false");
  EXPECT_EQ(ask("play cdaudio from 2"), err(MCI_ERR_NO_DISC));
  EXPECT_EQ(ask("set cdaudio door closed"), "");
  EXPECT_EQ(ask("status cdaudio number of tracks"), "12");
  d.status = CDS_NO_DISC;
  EXPECT_EQ(ask("status cdaudio mode"), "not ready");
  // Stopping without a disc is reported as a hardware error, unlike playing, which reports that
  // there is no disc.
  EXPECT_EQ(ask("stop cdaudio wait"), err(MCI_ERR_HARDWARE));
  // The table of contents is read again for the next disc.
  EXPECT_EQ(std::count(d.calls.begin(), d.calls.end(), "READTOCHDR"), 2);
}

TEST_F(DriveDisc, AReplyThatDoesNotFitIsAnError) {
  // The reply 04:10:00 has 8 characters and needs a ninth byte for its terminator. One byte short,
  // the caller gets an empty string and not a cut-off time that could pass for a real one.
  char small[8];
  EXPECT_EQ(mci_send("status cdaudio length track 3", small, sizeof small), MCI_ERR_REPLY_TOO_LONG);
  EXPECT_STREQ(small, "");
  char fits[9];
  EXPECT_EQ(mci_send("status cdaudio length track 3", fits, sizeof fits), MCI_OK);
  EXPECT_STREQ(fits, "04:10:00");
}

TEST_F(DriveDisc, ClosedDeviceAnswersNothingButOpen) {
  EXPECT_EQ(ask("close cdaudio"), "");
  // Closing must give the descriptor back, or repeated opening and closing would use them up.
  EXPECT_EQ(d.open_fds, 0);
  EXPECT_EQ(ask("status cdaudio mode"), err(MCI_ERR_NOT_OPEN));
  EXPECT_EQ(ask("play cdaudio from 2"), err(MCI_ERR_NOT_OPEN));
  EXPECT_EQ(ask("open cdaudio wait"), "");
  EXPECT_EQ(d.open_fds, 1);
  // Opening again keeps one descriptor and starts in msf.
  EXPECT_EQ(ask("open cdaudio shareable"), "");
  EXPECT_EQ(d.open_fds, 1);
  EXPECT_EQ(ask("status cdaudio time format"), "msf");
}

// How opening turns out for the drives the machine has.
TEST(CdOpen, DriveOutcomes) {
  struct Case {
    const char* what;
    // The errno that opening each node gives, /dev/cdrom first and then /dev/sr0; 0 means that it
    // opens. ENOENT, ENXIO and ENODEV count as no drive there, and the search goes on. EACCES
    // means a drive that cannot be used, so opening fails even though the second node would open.
    int cdrom_errno, sr0_errno;
    bool is_cd;
    int result;
    const char* opened;
  } cases[] = {
      {"no drive at all", ENOENT, ENOENT, true, MCI_OK, ""},
      {"a node with no device", ENXIO, ENODEV, true, MCI_OK, ""},
      {"the second node", ENOENT, 0, true, MCI_OK, "/dev/sr0"},
      {"a drive the user may not open", EACCES, 0, true, MCI_ERR_DRIVE_FAILED, ""},
      {"a node that is no CD drive", 0, 0, false, MCI_ERR_DRIVE_FAILED, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDriveScope scope;
    game_dir[0] = '\0';
    scope.drive.cdrom_errno = c.cdrom_errno;
    scope.drive.sr0_errno = c.sr0_errno;
    scope.drive.is_cd = c.is_cd;
    char reply[64];
    EXPECT_EQ(mci_send("open cdaudio wait", reply, sizeof reply), c.result);
    // A node that opens but turns out not to be a CD drive must be closed again, so a failed open
    // leaves no descriptor behind.
    EXPECT_EQ(scope.drive.open_fds, c.opened[0] ? 1 : 0);
    if (c.opened[0]) {
      EXPECT_EQ(scope.drive.opened, c.opened);
    }
    if (c.result != MCI_OK) {
      EXPECT_EQ(ask("status cdaudio mode"), err(MCI_ERR_NOT_OPEN));
    }
  }
  // Through the module: no drive opens the device (no alert at start-up), a
  // failing drive makes cd_init fail.
  {
    FakeDriveScope scope;
    EXPECT_EQ(cd_init(), 0);
  }
  {
    FakeDriveScope scope;
    scope.drive.cdrom_errno = EACCES;
    EXPECT_EQ(cd_init(), -1);
    char text[256];
    mci_error_text(MCI_ERR_DRIVE_FAILED, text, sizeof text);
    // The module passes on the message of the command layer unchanged.
    EXPECT_STREQ(cd_error, text);
  }
}

// ---- ripped tracks -------------------------------------------------------------

// A game directory with ripped tracks and no drive.
struct Ripped : ::testing::Test {
  FakeDriveScope scope;
  kvtest::TempDir dir;
  void SetUp() override {
    // Here game_dir is a global that the device reads, so it has to be set before a command is
    // sent.
    snprintf(game_dir, sizeof game_dir, "%s", dir.path.c_str());
    cd_ripped_reset();
  }
  // This runs before the temporary directory is removed, so later tests do not start with a path
  // to a directory that is gone.
  void TearDown() override { game_dir[0] = '\0'; }
  // A failed ASSERT in a helper leaves the helper alone and not the test, so the test's own checks
  // still run after it.
  void open_tmsf() {
    ASSERT_EQ(ask("open cdaudio wait"), "");
    ASSERT_EQ(ask("set cdaudio time format tmsf"), "");
  }
  // Waits (a few seconds at most) until the reply to `command` is `want`.
  bool wait_for(const std::string& command, const std::string& want) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ask(command) != want) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
};

TEST_F(Ripped, TracksFoundWhateverTheirCaseAndEnding) {
  // Track 1 (the game's data track) and track 4 were not ripped; track 5 is
  // no sound file at all; names of other forms are not tracks.
  ASSERT_TRUE(write_tone(dir + "Track02.WAV", WAV, 1.4));
  ASSERT_TRUE(write_tone(dir + "track03.flac", FLAC, 2.0, 22050, 1));
  ASSERT_TRUE(write_tone(dir + "track03.wav", WAV, 9.0));  // flac is preferred
  {
    // The file has a track's name but cannot be decoded. It still counts towards the number of
    // tracks, which is 5, yet it has no length and its type is "other".
    FILE* f = fopen((dir + "TRACK05.OGG").c_str(), "wb");
    fputs("not a sound", f);
    fclose(f);
  }
  // The number needs two digits and 00 is no track, so these three files leave the count at 5.
  // Track 6 is then out of range, while tracks 1, 4 and 5 lie within the range but are not there.
  ASSERT_TRUE(write_tone(dir + "track6.wav", WAV, 0.5));
  ASSERT_TRUE(write_tone(dir + "track106.wav", WAV, 0.5));
  ASSERT_TRUE(write_tone(dir + "track00.wav", WAV, 0.5));
  open_tmsf();
  std::map<std::string, std::string> replies = {
      {"status cdaudio number of tracks", "5"},
      {"status cdaudio length track 2", "00:01:30"},
      {"status cdaudio length track 3", "00:02:00"},
      {"status cdaudio length track 1", err(MCI_ERR_NO_TRACK)},
      {"status cdaudio length track 4", err(MCI_ERR_NO_TRACK)},
      {"status cdaudio length track 5", err(MCI_ERR_NO_TRACK)},
      {"status cdaudio length track 6", err(MCI_ERR_OUT_OF_RANGE)},
      {"status cdaudio type track 1", "other"},
      {"status cdaudio type track 2", "audio"},
      {"status cdaudio type track 3", "audio"},
      {"status cdaudio type track 5", "other"},
      {"status cdaudio position track 3", "03:00:00:00"},
      {"status cdaudio mode", "stopped"},
      {"status cdaudio media present", "true"},
      {"play cdaudio from 4", err(MCI_ERR_NO_TRACK)},
      {"play cdaudio from 2 to 4:", err(MCI_ERR_BAD_POSITION)},
      {"set cdaudio door open", err(MCI_ERR_NO_DRIVE)},
  };
  for (const auto& [command, reply] : replies) EXPECT_EQ(ask(command), reply) << command;
  char path[4096];
  // The path keeps the file's own spelling, and the flac wins over the wav of the same number.
  ASSERT_TRUE(cd_ripped_track_file(game_dir, 3, path, sizeof path));
  EXPECT_EQ(std::string(path), dir + "track03.flac");
  EXPECT_FALSE(cd_ripped_track_file(game_dir, 4, path, sizeof path));
}

TEST_F(Ripped, EveryEndingIsDecoded) {
  struct Case {
    const char* name;
    int format;
  } cases[] = {
      {"track01.flac", FLAC},
      {"TRACK01.Ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
      {"track01.WAV", WAV},
      {"Track01.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A directory for each case leaves one file to choose from; in a shared one a preferred ending
    // would hide the others. The module must notice the change of game_dir, as cd_ripped_reset is
    // not called between cases.
    kvtest::TempDir game;
    snprintf(game_dir, sizeof game_dir, "%s", game.path.c_str());
    ASSERT_TRUE(write_tone(game + c.name, c.format, 1.0)) << "libsndfile cannot write " << c.name;
    open_tmsf();
    EXPECT_EQ(ask("status cdaudio type track 1"), "audio");
    // A second, give or take the encoder's padding.
    std::string length = ask("status cdaudio length track 1");
    unsigned m = 99, sec = 99, f = 99;
    ASSERT_EQ(sscanf(length.c_str(), "%u:%u:%u", &m, &sec, &f), 3) << length;
    // One second is 75 frames, and 3 frames of tolerance are 40 ms.
    EXPECT_NEAR((double)((m * 60 + sec) * 75 + f), 75.0, 3.0) << length;
    ask("close cdaudio");
  }
}

TEST_F(Ripped, ADirectoryWithoutTracks) {
  ASSERT_TRUE(write_tone(dir + "music.wav", WAV, 0.5));
  open_tmsf();
  // Opening succeeds all the same, and the device then behaves like a drive with no disc.
  EXPECT_EQ(ask("status cdaudio mode"), "not ready");
  EXPECT_EQ(ask("status cdaudio number of tracks"), err(MCI_ERR_NO_DISC));
  EXPECT_EQ(ask("play cdaudio from 1"), err(MCI_ERR_NO_DISC));
  // No game loaded at all is the same.
  game_dir[0] = '\0';
  EXPECT_EQ(ask("status cdaudio media present"), "false");
}

TEST_F(Ripped, PlaysTrackAfterTrackUntilTheEnd) {
  ASSERT_TRUE(write_tone(dir + "track01.wav", WAV, 0.3));
  ASSERT_TRUE(write_tone(dir + "track02.flac", FLAC, 0.4));
  ASSERT_TRUE(write_tone(dir + "track03.wav", WAV, 5.0));
  open_tmsf();
  // From the middle of track 1 to 10 frames into track 3.
  ASSERT_EQ(ask("play cdaudio from 1:00:00:10 to 3:00:00:10"), "");
  EXPECT_EQ(ask("status cdaudio mode"), "playing");
  EXPECT_EQ(ask("status cdaudio current track"), "1");
  EXPECT_TRUE(wait_for("status cdaudio current track", "2"));
  EXPECT_TRUE(wait_for("status cdaudio current track", "3"));
  EXPECT_TRUE(wait_for("status cdaudio mode", "stopped"));
  // It stops where the stretch ended.
  EXPECT_EQ(ask("status cdaudio position"), "03:00:00:10");
}

TEST_F(Ripped, PauseHoldsThePosition) {
  ASSERT_TRUE(write_tone(dir + "track01.wav", WAV, 3.0));
  open_tmsf();
  ASSERT_EQ(ask("play cdaudio from 1:00:01:00"), "");
  ASSERT_EQ(ask("pause cdaudio"), "");
  EXPECT_EQ(ask("status cdaudio mode"), "paused");
  std::string at = ask("status cdaudio position");
  // Only the track and minute are compared, since playing may have moved on a few frames before
  // the pause.
  EXPECT_EQ(at.substr(0, 6), "01:00:");
  // 100 ms are more than 7 frames, so a position that went on counting would differ.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(ask("status cdaudio position"), at);
  ASSERT_EQ(ask("resume cdaudio"), "");
  EXPECT_EQ(ask("status cdaudio mode"), "playing");
  ASSERT_EQ(ask("stop cdaudio wait"), "");
  EXPECT_EQ(ask("status cdaudio mode"), "stopped");
}

TEST_F(Ripped, TheModulePlaysARippedTrack) {
  ASSERT_TRUE(write_tone(dir + "track02.wav", WAV, 2.0));
  ASSERT_EQ(cd_init(), 0);
  int first = 0, last = 0;
  EXPECT_EQ(cd_get_tracks(&first, &last), 0);
  // Track 1 has no file, but the last track is the highest number found, not the number of files.
  EXPECT_EQ(last, 2);
  EXPECT_EQ(cd_is_audio(1), 0);
  EXPECT_EQ(cd_is_audio(2), 1);
  EXPECT_EQ(cd_play(1), -1);  // not there
  EXPECT_EQ(cd_play(2), 0);
  EXPECT_EQ(cd_current_track(), 2);
  EXPECT_EQ(cd_pause(), 0);
  // A paused track is not current, so the module answers 0 until it is resumed.
  EXPECT_EQ(cd_current_track(), 0);
  EXPECT_EQ(cd_resume(), 0);
  EXPECT_EQ(cd_current_track(), 2);
  EXPECT_EQ(cd_stop(), 0);
  EXPECT_EQ(cd_current_track(), 0);
}

TEST_F(Ripped, TheWindowsSeamPlaysTracksThroughTheModule) {
  ASSERT_TRUE(write_tone(dir + "track02.wav", WAV, 2.0));
  ASSERT_EQ(cd_init(), 0);
  const SoundOps* ops = window_sound_ops();
  ASSERT_TRUE(ops->cd_play && ops->cd_stop);
  EXPECT_EQ(ops->cd_play(1), 0);  // the seam's failure is 0
  EXPECT_NE(ops->cd_play(2), 0);
  // The command strings see what the seam started, since both work on the same device.
  EXPECT_EQ(ask("status cdaudio mode"), "playing");
  ops->cd_stop();
  EXPECT_EQ(ask("status cdaudio mode"), "stopped");
  // Before sound is set up, samples and MIDI have nothing to play through.
  EXPECT_EQ(ops->play_sample, nullptr);
  EXPECT_EQ(ops->play_midi, nullptr);
}

TEST_F(Ripped, AnAudioDiscInTheDriveComesFirst) {
  ASSERT_TRUE(write_tone(dir + "track01.wav", WAV, 0.5));
  FakeDrive& d = scope.drive;
  d.cdrom_errno = 0;
  // An empty drive, or a data disc in it: the ripped tracks answer.
  d.status = CDS_NO_DISC;
  open_tmsf();
  EXPECT_EQ(ask("status cdaudio number of tracks"), "1");
  d.status = CDS_DISC_OK;
  press(d, {msf(40, 0, 0)}, {true});
  EXPECT_EQ(ask("status cdaudio number of tracks"), "1");
  // The disc and the directory both have one track, so the count cannot tell which answered. The
  // type can: the disc's track is data and would be "other".
  EXPECT_EQ(ask("status cdaudio type track 1"), "audio");
  // A ripped track playing keeps the device on it.
  ASSERT_EQ(ask("play cdaudio from 1"), "");
  d.starts.clear();
  ASSERT_EQ(ask("close cdaudio"), "");
  // An audio disc.
  press(d, {msf(3, 0, 0), msf(4, 0, 0)}, {false, false});
  open_tmsf();
  // The disc has two tracks and the directory one, so this count shows that the disc answers.
  EXPECT_EQ(ask("status cdaudio number of tracks"), "2");
  EXPECT_EQ(ask("status cdaudio length track 2"), "04:00:00");
}

TEST_F(Ripped, TheGameDirectoryIsOnlyRead) {
  ASSERT_TRUE(write_tone(dir + "track01.wav", WAV, 0.3));
  struct stat before;
  ASSERT_EQ(stat((dir + "track01.wav").c_str(), &before), 0);
  open_tmsf();
  ASSERT_EQ(ask("play cdaudio from 1"), "");
  EXPECT_TRUE(wait_for("status cdaudio mode", "stopped"));
  ask("close cdaudio");
  // After a full play and a close, the directory must hold the track and nothing else, such as a
  // cache or index file.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path)) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"track01.wav"});
  struct stat after;
  ASSERT_EQ(stat((dir + "track01.wav").c_str(), &after), 0);
  EXPECT_EQ(after.st_mtime, before.st_mtime);
  EXPECT_EQ(after.st_size, before.st_size);
}

}  // namespace
