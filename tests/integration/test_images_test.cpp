// The 6502 test images run through the whole program: the image is the autoload file, a ROM image
// built from it supplies the vectors, and the leave trap at the success address ends the program.
#include <gtest/gtest.h>

#include <string>

#include "program_runner.h"

namespace {

struct TestImageRun : ::testing::Test {
    std::string dir = make_temp_dir();
    void TearDown() override { remove_tree(dir); }

    // image: 64 KiB memory image; reset: where the test starts.
    void write_files(std::string image, uint16_t reset) {
        std::string kernal = image.substr(0xE000, 0x2000);
        kernal[0x1FFC] = char(reset & 0xFF);
        kernal[0x1FFD] = char(reset >> 8);
        write_file(dir + "/romimage.c64", image.substr(0xA000, 0x2000) + kernal + image.substr(0xD000, 0x1000));
        write_file(dir + "/autoload.c64", std::string(2, '\0') + image);
    }

    int run() {
        ProgramRun r;
        r.program = program_path();
        r.argv0 = "c64";
        r.args = {"-q"};
        r.directory = dir;
        r.env = program_settings();
        r.env.push_back("PALOMIR_HOST=headless");
        r.timeout_seconds = 120;   // a failing test loops for ever and is killed
        return run_program(r).status;
    }
};

TEST_F(TestImageRun, FunctionalTestReachesItsSuccessAddress) {
    std::string path = testdata_path("6502/6502_functional_test.bin");
    if (path.empty()) GTEST_SKIP() << "6502 functional test image not found in the test data folder " << PALOMIR_TESTDATA_DIR;
    std::string image = read_file(path);
    ASSERT_EQ(image.size(), 0x10000u);
    image[0x3469] = 0x02;   // the success `jmp *` becomes the leave trap
    image[0x346A] = 0x00;
    write_files(image, 0x0400);
    EXPECT_EQ(run(), 0);
}

TEST_F(TestImageRun, DecimalTestPasses) {
    std::string path = testdata_path("6502/6502_decimal_test_ac.bin");
    if (path.empty()) GTEST_SKIP() << "6502 decimal test image not found in the test data folder " << PALOMIR_TESTDATA_DIR;
    std::string image = read_file(path);
    ASSERT_EQ(image.size(), 0x10000u);
    // A failed comparison branches to itself for ever; the passing end becomes the leave trap.
    image[0x0240] = char(0xFE);   // bne DONE -> bne *
    image[0x024B] = char(0xFE);
    image[0x0257] = 0x02;         // lda #0 -> $02 $00
    image[0x0258] = 0x00;
    write_files(image, 0x0200);
    EXPECT_EQ(run(), 0);
}

}  // namespace
