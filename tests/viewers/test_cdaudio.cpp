// The CD audio module against a recording command sender: the exact command
// texts of every operation, in order, and what the module makes of replies
// and errors.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/mci.h"
#include "viewers/cdaudio.h"

namespace {

// The recording back end: every command sent, the reply given to a command
// (by its exact text) and the commands that fail with their error code.
struct Device {
  std::vector<std::string> sent;
  std::map<std::string, std::string> replies;
  std::map<std::string, int> errors;
  std::vector<size_t> sizes;  // reply buffer size of each command
};
// The sender is a plain function without a context argument, so it reaches the running test's
// Device through this pointer, set in SetUp before the sender is installed.
Device* device = nullptr;

int record(const char* command, char* reply, size_t size) {
  device->sent.push_back(command);
  device->sizes.push_back(size);
  auto e = device->errors.find(command);
  // An error wins over a reply prepared for the same command, and the caller's buffer then stays
  // unwritten. The command has been logged by now, so failed commands show up in take() too.
  if (e != device->errors.end()) return e->second;
  auto r = device->replies.find(command);
  if (r != device->replies.end() && reply && size) snprintf(reply, size, "%s", r->second.c_str());
  return MCI_OK;
}

using Commands = std::vector<std::string>;

struct CdAudio : ::testing::Test {
  Device dev;
  MciSender previous = nullptr;
  void SetUp() override {
    device = &dev;
    previous = mci_set_sender(record);
    // A known state: not paused, no ranged play remembered.
    cd_stop();
    // The module's state outlives a single test. Playing to the end of the disc replaces a range
    // end left by an earlier test, which a later resume would otherwise send.
    cd_play_from(1);
    cd_stop();
    // The resetting calls above went through the recorder as well; without this the first take()
    // of each test would begin with their commands.
    dev.sent.clear();
    dev.sizes.clear();
  }
  void TearDown() override {
    mci_set_sender(previous);
    device = nullptr;
  }
  // Returns the commands since the last call and forgets them, so each check sees just its own
  // step. The sizes are left alone and keep growing through the test.
  Commands take() {
    Commands c = dev.sent;
    dev.sent.clear();
    return c;
  }
};

TEST_F(CdAudio, InitWithoutDriveSendsOnlyTheOpen) {
  dev.errors["open cdaudio wait"] = MCI_ERR_DRIVE_FAILED;
  EXPECT_EQ(cd_init(), -1);
  EXPECT_EQ(take(), Commands{"open cdaudio wait"});
  EXPECT_EQ(cd_is_paused(), 0);
  char text[256];
  mci_error_text(MCI_ERR_DRIVE_FAILED, text, sizeof text);
  EXPECT_STREQ(cd_error, text);
}

TEST_F(CdAudio, InitOpensAndSetsTheTimeFormat) {
  EXPECT_EQ(cd_init(), 0);
  EXPECT_EQ(take(), (Commands{"open cdaudio wait", "set cdaudio time format tmsf"}));
  // The result is that of the last command sent.
  dev.errors["set cdaudio time format tmsf"] = MCI_ERR_BAD_WORD;
  EXPECT_EQ(cd_init(), -1);
  EXPECT_EQ(cd_exit(), 0);
  // Drops the commands of the failed cd_init and the first cd_exit, so that the next check sees
  // one cd_exit alone.
  take();
  cd_exit();
  EXPECT_EQ(take(), Commands{"close cdaudio"});
}

TEST_F(CdAudio, PlaysOneTrackToTheEndOfItsLength) {
  // The end position is the track number put in front of its length: track 3 with 04:10:00 ends at
  // 3:04:10:00.
  dev.replies["status cdaudio length track 3"] = "04:10:00";
  EXPECT_EQ(cd_play(3), 0);
  EXPECT_EQ(take(), (Commands{"stop cdaudio wait", "status cdaudio length track 3",
                              "play cdaudio from 3 to 3:04:10:00"}));
  dev.errors["play cdaudio from 3 to 3:04:10:00"] = MCI_ERR_HARDWARE;
  EXPECT_EQ(cd_play(3), -1);
}

TEST_F(CdAudio, PlayCommandsCarryTheLowByteOfTheTrack) {
  // The length is asked for with the number as given, the play with its low 8 bits.
  dev.replies["status cdaudio length track 259"] = "01:00:00";
  // 259 is 0x103, so its low byte is 3.
  cd_play(259);
  EXPECT_EQ(take(), (Commands{"stop cdaudio wait", "status cdaudio length track 259",
                              "play cdaudio from 3 to 3:01:00:00"}));
}

TEST_F(CdAudio, RangesAndPlayingToTheEndOfTheDisc) {
  dev.replies["status cdaudio length track 5"] = "02:30:10";
  // Only the last track's length is asked for, since the start needs no more than its track
  // number.
  EXPECT_EQ(cd_play_range(2, 5), 0);
  EXPECT_EQ(take(), (Commands{"stop cdaudio wait", "status cdaudio length track 5",
                              "play cdaudio from 2 to 5:02:30:10"}));
  EXPECT_EQ(cd_play_from(4), 0);
  EXPECT_EQ(take(), (Commands{"stop cdaudio wait", "play cdaudio from 4"}));
}

TEST_F(CdAudio, AFailedLengthMakesThePlayFailInsteadOfGuessing) {
  dev.errors["status cdaudio length track 7"] = MCI_ERR_NO_TRACK;
  cd_play(7);
  Commands c = take();
  // An ASSERT, because c[2] must exist before it is read.
  ASSERT_EQ(c.size(), 3u);
  // The failed query left no length, so the end is a bare "7:". The recorder itself accepts this
  // command, which is why the text is checked and not the result.
  EXPECT_EQ(c[2], "play cdaudio from 7 to 7:");
}

TEST_F(CdAudio, PauseKeepsThePositionAndResumePlaysOnToTheSameEnd) {
  dev.replies["status cdaudio length track 3"] = "04:10:00";
  dev.replies["status cdaudio position"] = "03:01:02:03";
  cd_play(3);
  take();
  EXPECT_EQ(cd_pause(), 0);
  EXPECT_EQ(take(), (Commands{"status cdaudio position", "pause cdaudio"}));
  // take() does not clear the sizes, so they are counted from the back: the pause command is last
  // and the position query just before it.
  EXPECT_EQ(dev.sizes[dev.sizes.size() - 2], 20u);  // the position's own small buffer
  EXPECT_EQ(cd_is_paused(), 1);
  EXPECT_EQ(cd_resume(), 0);
  // The start is the position reply word for word; the end is the one cd_play(3) built, with no
  // new length query.
  EXPECT_EQ(take(), Commands{"play cdaudio from 03:01:02:03 to 3:04:10:00"});
  EXPECT_EQ(cd_is_paused(), 0);
  // A second resume has nothing to resume.
  EXPECT_EQ(cd_resume(), 0);
  EXPECT_EQ(take(), Commands{});
}

TEST_F(CdAudio, ResumeAfterPlayingToTheEndOfTheDiscHasNoEnd) {
  dev.replies["status cdaudio position"] = "04:00:10:00";
  cd_play_from(4);
  cd_pause();
  take();
  cd_resume();
  EXPECT_EQ(take(), Commands{"play cdaudio from 04:00:10:00"});
}

TEST_F(CdAudio, ResumeWithoutPauseSendsNothing) {
  EXPECT_EQ(cd_resume(), 0);
  EXPECT_EQ(take(), Commands{});
}

TEST_F(CdAudio, StopEjectAndCloseEndThePause) {
  struct Case {
    int (*op)();
    const char* command;
  } cases[] = {{cd_stop, "stop cdaudio wait"},
               {cd_eject, "set cdaudio door open"},
               {cd_close, "set cdaudio door closed"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // No position reply is prepared here, yet the pause still counts, because the recorder reports
    // success with an empty answer.
    cd_pause();
    ASSERT_EQ(cd_is_paused(), 1);
    take();
    EXPECT_EQ(c.op(), 0);
    EXPECT_EQ(take(), Commands{c.command});
    EXPECT_EQ(cd_is_paused(), 0);
    // Set only after the successful call has been checked; the next case uses another command, so
    // this error does not reach it.
    dev.errors[c.command] = MCI_ERR_NO_DRIVE;
    EXPECT_EQ(c.op(), -1);
  }
}

TEST_F(CdAudio, TrackCount) {
  dev.replies["status cdaudio number of tracks"] = "12";
  int first = 0, last = 0;
  EXPECT_EQ(cd_get_tracks(&first, &last), 0);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 12);
  EXPECT_EQ(cd_get_tracks(nullptr, &last), 0);  // each only when given
  // Parentheses, not braces: this is two copies of the command, one for each call above.
  EXPECT_EQ(take(), Commands(2, "status cdaudio number of tracks"));

  // A disc with no tracks is reported as a failure even though the command itself succeeded.
  dev.replies["status cdaudio number of tracks"] = "0";
  EXPECT_EQ(cd_get_tracks(&first, &last), -1);
  dev.errors["status cdaudio number of tracks"] = MCI_ERR_NO_DISC;
  // 99 is a marker value that shows a failed query leaves both outputs untouched.
  first = last = 99;
  EXPECT_EQ(cd_get_tracks(&first, &last), -1);
  EXPECT_EQ(first, 99);
  EXPECT_EQ(last, 99);
}

TEST_F(CdAudio, TrackTypeIsAudioOnlyForTheExactReply) {
  struct Case {
    const char* reply;
    int result;
  } cases[] = {{"audio", 1}, {"other", 0}, {"audio ", 0}, {"Audio", 0}, {"", 0}};
  for (const Case& c : cases) {
    dev.replies["status cdaudio type track 2"] = c.reply;
    EXPECT_EQ(cd_is_audio(2), c.result) << '"' << c.reply << '"';
  }
  // The empty reply of the last case is still stored, but the error is looked up first, giving -1
  // and not 0.
  dev.errors["status cdaudio type track 2"] = MCI_ERR_OUT_OF_RANGE;
  EXPECT_EQ(cd_is_audio(2), -1);
}

TEST_F(CdAudio, CurrentTrackOnlyWhilePlaying) {
  dev.replies["status cdaudio mode"] = "playing";
  dev.replies["status cdaudio current track"] = "7";
  EXPECT_EQ(cd_current_track(), 7);
  EXPECT_EQ(take(), (Commands{"status cdaudio mode", "status cdaudio current track"}));
  for (const char* mode : {"paused", "stopped", "playing "}) {
    dev.replies["status cdaudio mode"] = mode;
    EXPECT_EQ(cd_current_track(), 0) << mode;
    // Unless the mode is exactly "playing", the track number is not even asked for.
    EXPECT_EQ(take(), Commands{"status cdaudio mode"});
  }
  dev.replies["status cdaudio mode"] = "playing";
  dev.errors["status cdaudio current track"] = MCI_ERR_HARDWARE;
  // A failed query gives 0, the same as not playing, unlike the -1 of cd_is_audio.
  EXPECT_EQ(cd_current_track(), 0);
}

TEST_F(CdAudio, VolumeIsFixed) {
  int l = 0, r = 0;
  cd_get_volume(&l, &r);
  EXPECT_EQ(l, 128);
  EXPECT_EQ(r, 128);
  cd_get_volume(nullptr, nullptr);
  cd_set_volume(3, 4);
  // Covers all three volume calls above: none of them sends a command.
  EXPECT_EQ(take(), Commands{});
}

TEST_F(CdAudio, ErrorTextOfTheLastFailure) {
  dev.errors["stop cdaudio wait"] = MCI_ERR_NOT_OPEN;
  cd_stop();
  char text[256];
  mci_error_text(MCI_ERR_NOT_OPEN, text, sizeof text);
  // The expected text comes from mci_error_text for the same code, so the test does not depend on
  // its wording.
  EXPECT_STREQ(cd_error, text);
  // A later success leaves it.
  dev.errors.clear();
  cd_stop();
  EXPECT_STREQ(cd_error, text);
}

}  // namespace
