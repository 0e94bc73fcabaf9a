// The disk-image chooser: keypad + and - step the digit before the image name's last ".".
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "display/scr.h"
#include "drive/drive_fixture.h"
#include "drive/serial/iec.h"
#include "input/kbd.h"

namespace {

// Steps the chooser through the key handler and by direct calls, against image files written to a
// temporary directory that each test makes its current one. A test sets d64_image_path, steps it,
// then reads back the path, the drive mode and the status line. All three are globals, as is the
// current directory, so the fixture clears or restores them around each test. Tests that need a
// working drive go through mount(), which resets it; tests of names alone just assign the path.
constexpr uint8_t KEY_KEYPAD_MINUS = 74;
constexpr uint8_t KEY_KEYPAD_PLUS = 78;

class ImageChooser : public ::testing::Test {
protected:
    void SetUp() override {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_dir = cwd;
        // A writable array, because mkdtemp replaces the X's in place.
        char templ[] = "/tmp/palomir-chooser-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        ASSERT_EQ(chdir(dir.c_str()), 0);
        // Must follow chdir, so that "." means the temporary directory.
        ASSERT_EQ(cbm_set_served_root("."), 0);
        scr_show_status("", 0);
    }
    void TearDown() override {
        // The path is always heap memory from strdup here. It is nulled before cbm_reset so that
        // the reset cannot meet a freed pointer.
        free(d64_image_path);
        d64_image_path = nullptr;
        cbm_reset();
        scr_show_status("", 0);
        ASSERT_EQ(chdir(old_dir.c_str()), 0);
        cbm_set_served_root(".");   // not the directory about to go
        drive_test::remove_tree(dir);
    }
    static void image(const std::string& path) {
        // Makes each parent directory in turn. The search starts at 1 so that a leading slash does
        // not give an empty name. An mkdir that finds the directory already there fails
        // harmlessly, so two images can share "games".
        for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
            mkdir(path.substr(0, slash).c_str(), 0755);
        drive_test::write_file(path, drive_test::format_image().bytes);
    }
    static void mount(const std::string& path) {
        free(d64_image_path);
        d64_image_path = strdup(path.c_str());
        cbm_reset();
        // A failed ASSERT returns only from this helper; the calling test runs on.
        ASSERT_EQ(cbm_drive_mode, DRIVE_MODE_IMAGE) << path;
    }
    static std::string mounted() { return d64_image_path ? d64_image_path : "(none)"; }
    // Text counts only while frames remain, so an old message reads as empty.
    static std::string status() { return scr_status_frames ? scr_status_text : ""; }
    static void keypad(uint8_t key) {
        kbd_key_action(key);
        // If the release stepped too, one stroke would move two images on.
        kbd_key_action(key | KEY_RELEASE);
    }
    std::string old_dir, dir;
};

TEST_F(ImageChooser, KeypadPlusMountsTheNextNumberedImage) {
    image("games/disk1.d64");
    image("games/disk2.d64");
    mount("games/disk1.d64");
    keypad(KEY_KEYPAD_PLUS);
    EXPECT_EQ(mounted(), "games/disk2.d64");
    EXPECT_EQ(cbm_drive_mode, DRIVE_MODE_IMAGE);
    EXPECT_EQ(status(), "Image: games/disk2.d64");
    EXPECT_EQ(scr_status_frames, HOT_STATUS_FRAMES);
    keypad(KEY_KEYPAD_MINUS);
    EXPECT_EQ(mounted(), "games/disk1.d64");
    EXPECT_EQ(status(), "Image: games/disk1.d64");
}

TEST_F(ImageChooser, OnlyThePressSteps) {
    image("disk1.d64");
    image("disk2.d64");
    mount("disk1.d64");
    kbd_key_action(KEY_KEYPAD_PLUS | KEY_RELEASE);
    hot_image_key(0, HOT_IMAGE_NEXT);
    EXPECT_EQ(mounted(), "disk1.d64");
    hot_image_key(1, HOT_IMAGE_NEXT);
    EXPECT_EQ(mounted(), "disk2.d64");
}

TEST_F(ImageChooser, NamesWithoutADigitToStepAreLeftAlone) {
    struct Case {
        const char* name;
        int step;
    };
    // 9 has no next digit, 1 does not go down to 0, and "A" and "k" are no digits.
    const Case cases[] = {
        {"disk9.d64", 1}, {"disk1.d64", -1}, {"diskA.d64", 1}, {"disk.d64", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        free(d64_image_path);
        d64_image_path = strdup(c.name);
        hot_image_step(c.step);
        EXPECT_EQ(mounted(), c.name);
        // None of these files exist, so an attempted step would have reported NOT HERE.
        EXPECT_EQ(status(), "");
    }
}

TEST_F(ImageChooser, TheLastFullStopCountsAlsoInADirectoryName) {
    image("v3.0/disk");
    free(d64_image_path);
    d64_image_path = strdup("v2.0/disk");
    hot_image_step(1);
    // Stepped to v3.0/disk and tried: a file, but no image.
    EXPECT_EQ(status(), "disk: not a .d64");
    EXPECT_EQ(mounted(), "v3.0/disk");
}

// A numbered image that is there but cannot be mounted leaves drive 8 serving nothing, never the
// directory beside it; the next step goes on from its number.
TEST_F(ImageChooser, SteppingOntoARefusedImageLeavesTheDriveNotReady) {
    image("disk1.d64");
    image("disk3.d64");
    // One byte more than the 174848 (683 sectors of 256) of a standard 35-track image.
    drive_test::write_file("disk2.d64", drive_test::Bytes(174849, 0));
    drive_test::write_file("notes.txt", {1});
    mount("disk1.d64");
    testing::internal::CaptureStderr();
    keypad(KEY_KEYPAD_PLUS);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("disk2.d64: 174849 bytes"), std::string::npos);
    EXPECT_EQ(mounted(), "disk2.d64");
    EXPECT_EQ(cbm_drive_mode, DRIVE_MODE_NOT_READY);
    EXPECT_EQ(status(), "disk2.d64: wrong size");
    // Asks to scratch every file. Had the drive fallen back to the directory, notes.txt would be
    // gone.
    drive_test::bus_command("S:*");
    EXPECT_EQ(drive_test::bus_error(), "74,DRIVE NOT READY,00,00\r");
    EXPECT_TRUE(drive_test::exists("notes.txt"));
    keypad(KEY_KEYPAD_PLUS);
    EXPECT_EQ(mounted(), "disk3.d64");
    EXPECT_EQ(cbm_drive_mode, DRIVE_MODE_IMAGE);
}

TEST_F(ImageChooser, NoImageOrNoFullStopDoesNothing) {
    // No full stop at all, nothing before it, and a slash before it.
    for (const char* name : {"disk1", ".d64", "games/.d64"}) {
        SCOPED_TRACE(name);
        free(d64_image_path);
        d64_image_path = strdup(name);
        hot_image_step(1);
        EXPECT_EQ(mounted(), name);
        EXPECT_EQ(status(), "");
    }
    free(d64_image_path);
    d64_image_path = nullptr;
    hot_image_step(1);
    hot_image_step(-1);
    EXPECT_EQ(mounted(), "(none)");
    EXPECT_EQ(status(), "");
}

TEST_F(ImageChooser, DigitZeroStepsUpToOne) {
    image("disk0.d64");
    image("disk1.d64");
    mount("disk0.d64");
    hot_image_step(1);
    EXPECT_EQ(mounted(), "disk1.d64");
    EXPECT_EQ(status(), "Image: disk1.d64");
}

TEST_F(ImageChooser, AMissingImageSaysNotHereAndKeepsTheMountedOne) {
    image("disk1.d64");
    mount("disk1.d64");
    // The next file is looked for before the path changes, unlike a file that exists but is
    // refused, whose name is taken over.
    hot_image_step(1);
    EXPECT_EQ(status(), "disk2.d64 NOT HERE");
    EXPECT_EQ(scr_status_frames, HOT_STATUS_FRAMES);
    EXPECT_EQ(mounted(), "disk1.d64");
    EXPECT_EQ(cbm_drive_mode, DRIVE_MODE_IMAGE);
}

TEST_F(ImageChooser, LongNamesLoseTheirLeadingDirectoriesOneAtATime) {
    struct Case {
        const char* name;
        const char* shown;
    };
    // No files are made, so each step ends in NOT HERE. In the first case dropping one directory
    // leaves 31 characters, still one too many, so the second goes too.
    const Case cases[] = {
        // 42 characters: two directories go, then 20 remain.
        {"aaaaaaaaaa/bbbbbbbbbb/cccccccccc/disk1.d64", "cccccccccc/disk2.d64 NOT HERE"},
        // 30 characters exactly: kept whole.
        {"aaaaaaaaa/bbbbbbbbbb/disk1.d64", "aaaaaaaaa/bbbbbbbbbb/disk2.d64 NOT HERE"},
        // A last part longer than 30 is cut to 30 by the format.
        {"d/a_very_long_image_name_of_many_parts_1.d64", "a_very_long_image_name_of_many NOT HERE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        free(d64_image_path);
        d64_image_path = strdup(c.name);
        hot_image_step(1);
        EXPECT_EQ(status(), c.shown);
    }
}

TEST_F(ImageChooser, AnAbsoluteImagePathIsTheHostsOwnAndIsUsedAsGiven) {
    image("disk1.d64");
    image("disk2.d64");
    // The same files that image() wrote by relative name, now reached by their full path.
    mount(dir + "/disk1.d64");
    hot_image_step(1);
    EXPECT_EQ(mounted(), dir + "/disk2.d64");
    EXPECT_EQ(cbm_drive_mode, DRIVE_MODE_IMAGE);
}

}  // namespace
