// Every way of choosing drive 8's image (-d, a library entry, keypad +/-, G: and the monitor's w)
// checks the same things and gives the same answer: what is there but is no image (a FIFO, a
// directory named like an image, a file of a wrong size) leaves the drive not ready (74); a good
// image is served; a name with nothing behind it changes nothing where something was served, the
// start-up choosers keeping their own rules for it.
#include "drive_fixture.h"

#include <functional>

#include "app/app.h"
#include "display/scr.h"
#include "input/kbd.h"
#include "monitor/mon.h"

namespace {

struct ImageChoosers : DriveTest {
    // The image served before the choice, as a running machine has it.
    void serve_first_image() {
        write_file("disk1.d64", format_image().bytes);
        mount("disk1.d64");
        ASSERT_EQ(cbm_drive_mode, DRIVE_MODE_IMAGE);
    }
    static void image_path(const char* path) {
        free(d64_image_path);
        d64_image_path = path ? strdup(path) : nullptr;
    }
};

enum Kind { MISSING, FIFO, DIRECTORY, WRONG_SIZE, GOOD };

void make_second(Kind kind) {
    switch (kind) {
    case MISSING: break;
    case FIFO: ASSERT_EQ(mkfifo("disk2.d64", 0644), 0); break;
    case DIRECTORY: ASSERT_EQ(mkdir("disk2.d64", 0755), 0); break;
    case WRONG_SIZE: write_file("disk2.d64", Bytes(174849, 0)); break;
    case GOOD: write_file("disk2.d64", format_image().bytes); break;
    }
}

TEST_F(ImageChoosers, EveryChooserRefusesWhatIsNoImage) {
    char line[MON_LINE_SIZE];
    char name[] = "disk2.d64";
    struct Chooser {
        const char* name;
        std::function<void()> choose;
    };
    const Chooser choosers[] = {
        {"-d", [] { image_path("disk2.d64"); cbm_reset(); }},
        {"library", [] {
             image_path(nullptr);
             cbm_reset();
             cfg_dir = "disk2.d64";
             app_enter_library_directory("game", false);
             cbm_reset();
         }},
        {"keypad +", [] { hot_image_step(1); }},
        {"G:", [] { bus_command("G:DISK2.D64"); }},
        {"monitor w", [&] { mon_working_dir(line, name); }},
    };
    struct Outcome {
        int mode;
        const char* path;
    };
    const Outcome served = {DRIVE_MODE_IMAGE, "disk2.d64"}, refused = {DRIVE_MODE_NOT_READY, "disk2.d64"},
                  kept = {DRIVE_MODE_IMAGE, "disk1.d64"};
    struct Case {
        Kind kind;
        const char* reason;       // on the error stream when refused
        Outcome outcome[5];       // per chooser, in the order above
    };
    const Case cases[] = {
        {MISSING, "No such file or directory", {refused, {DRIVE_MODE_HOST, nullptr}, kept, kept, kept}},
        {FIFO, "not a regular file", {refused, refused, refused, refused, refused}},
        {DIRECTORY, "Is a directory", {refused, refused, refused, refused, refused}},
        {WRONG_SIZE, "174849 bytes, which is no .d64 image size", {refused, refused, refused, refused, refused}},
        {GOOD, "", {served, served, served, served, served}},
    };
    std::string root = dir + "/root";
    for (const Case& c : cases) {
        for (int k = 0; k < 5; k++) {
            SCOPED_TRACE(std::string(choosers[k].name) + " onto kind " + std::to_string(c.kind));
            ASSERT_EQ(chdir(root.c_str()), 0);
            remove_tree(root + "/disk2.d64");
            make_second(c.kind);
            serve_first_image();
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            choosers[k].choose();
            std::string err = testing::internal::GetCapturedStderr();
            testing::internal::GetCapturedStdout();
            const Outcome& want = c.outcome[k];
            EXPECT_EQ(cbm_drive_mode, want.mode);
            EXPECT_EQ(d64_image_path ? d64_image_path : "(none)", std::string(want.path ? want.path : "(none)"));
            char cwd[4096];
            EXPECT_EQ(std::string(getcwd(cwd, sizeof cwd)), root);   // no directory named like an image entered
            if (want.mode == DRIVE_MODE_NOT_READY) {
                EXPECT_EQ(err, std::string(app_progname) + ": drive 8 not ready: disk2.d64: " + c.reason + "\n");
                bus_load("$");
                EXPECT_EQ(bus_error(), "74,DRIVE NOT READY,00,00\r");
            } else {
                EXPECT_EQ(err, "");
            }
        }
    }
    cfg_dir = nullptr;
}

// The chooser's own words: the image it mounted, "NOT HERE" for a name with nothing behind it,
// and the reason for one that is there but refused.
TEST_F(ImageChoosers, TheKeypadSaysWhatBecameOfItsStep) {
    const std::pair<Kind, const char*> cases[] = {
        {MISSING, "disk2.d64 NOT HERE"}, {FIFO, "disk2.d64: not a file"}, {DIRECTORY, "disk2.d64: not a file"},
        {WRONG_SIZE, "disk2.d64: wrong size"}, {GOOD, "Image: disk2.d64"},
    };
    for (auto [kind, text] : cases) {
        SCOPED_TRACE(text);
        remove_tree("disk2.d64");
        make_second(kind);
        serve_first_image();
        testing::internal::CaptureStderr();
        hot_image_step(1);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::string(scr_status_text), text);
    }
}

}  // namespace
