// Drive 8 in the real program, driven by BASIC typed into the C64 with Commodore's ROMs.
#include <gtest/gtest.h>

#include <dirent.h>

#include <set>
#include <string>

#include "program_runner.h"

namespace {

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (struct dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') names.insert(e->d_name);
        }
        closedir(d);
    }
    return names;
}

// -d names an image one byte too long, in a directory of other files: the C64's scratch, copy,
// rename and SAVE all answer 74 and no file changes. The monitor's "@" shows the error channel.
TEST(DriveProgram, RefusedImageLeavesEveryFileBesideItAlone) {
    std::string rom = testdata_path("roms/romimage.c64");
    if (rom.empty()) GTEST_SKIP() << "Commodore's ROM image not found in the test data folder " << PALOMIR_TESTDATA_DIR;
    std::string dir = make_temp_dir();
    std::string image(174849, '\0');
    write_file(dir + "/game.d64", image);
    write_file(dir + "/notes.txt", "my notes\n");
    write_file(dir + "/prog", std::string("\x01\x08\x00\x00", 4));
    ProgramRun r;
    r.program = program_path();
    r.argv0 = "c64";
    r.directory = dir;
    r.args = {"-i", rom, "-d", "game.d64", "-k",
              "open15,8,15,\"s:*\":close15~open15,8,15,\"c:copy=notes.txt\":close15~"
              "open15,8,15,\"r:x=notes.txt\":close15~save\"notes.txt\",8~save\"new\",8~"};
    r.env = program_settings(rom);
    r.env.insert(r.env.end(), {"PALOMIR_HOST=headless", "PALOMIR_RUN_SECONDS=60", "PALOMIR_KEYS=30:F12"});
    r.input = "@\nX\n";
    r.timeout_seconds = 60;
    ProgramResult result = run_program(r);
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find(".1541: 74,DRIVE NOT READY,00,00\r"), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "c64: drive 8 not ready: game.d64: 174849 bytes, which is no .d64 image size\n");
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"game.d64", "notes.txt", "prog"}));
    EXPECT_EQ(read_file(dir + "/game.d64"), image);
    EXPECT_EQ(read_file(dir + "/notes.txt"), "my notes\n");
    remove_tree(dir);
}

// The program ends (its run time is over) while an "@" SAVE of a 36 KB program is under way:
// the old file stays as it was and no part of the new one is left to be loaded in its place.
TEST(DriveProgram, EndDuringAReplacingSaveKeepsTheOldFile) {
    std::string rom = testdata_path("roms/romimage.c64");
    if (rom.empty()) GTEST_SKIP() << "Commodore's ROM image not found in the test data folder " << PALOMIR_TESTDATA_DIR;
    std::string dir = make_temp_dir();
    std::string old_file = std::string("C64File\0BIG", 11) + std::string(15, '\0') + std::string("\x01\x08\x00\x00", 4);
    write_file(dir + "/big.p01", old_file);
    ProgramRun r;
    r.program = program_path();
    r.argv0 = "c64";
    r.directory = dir;
    r.args = {"-i", rom, "-k", "poke46,150~save\"@0:big\",8~"};
    r.env = program_settings(rom);
    r.env.insert(r.env.end(), {"PALOMIR_HOST=headless", "PALOMIR_RUN_SECONDS=5"});   // the SAVE runs from 3 s to 7 s
    ProgramResult result = run_program(r);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"big.p01"}));
    EXPECT_EQ(read_file(dir + "/big.p01"), old_file);
    remove_tree(dir);
}

}  // namespace
