// The bus state machine, the trap dispatcher and the channel byte level.
#include "drive_fixture.h"

#include <sys/wait.h>

#include "core/cpu.h"
#include "core/mem.h"

namespace {

using DriveBus = DriveTest;

// SetUp has already read the first banner, so this resets again. Reading channel 15 uses the
// message up, and the second read finds OK.
TEST_F(DriveBus, ResetLeavesTheBannerThenOk) {
    cbm_reset();
    EXPECT_EQ(bus_error(), "73,KUV TRIVEX V1.9.3 MSDOS,00,00\r");
    EXPECT_EQ(bus_error(), "00,OK,00,00\r");
}

// A call to an absent device reports the failure in iec_status but leaves iec_bus_state as the
// LISTEN to 8 set it. The secondary address is refused all the same.
TEST_F(DriveBus, OtherDeviceIsNotPresentAndStateIsKept) {
    iec_listen(8);
    EXPECT_EQ(iec_status, 0);
    iec_listen(9);
    EXPECT_EQ(iec_status, IEC_NOT_PRESENT);
    EXPECT_EQ(iec_bus_state, BUS_LISTEN);
    iec_seclisten(0x6F);   // addressed device is 9 now
    EXPECT_EQ(iec_status, IEC_NOT_PRESENT);
    iec_talk(9);
    EXPECT_EQ(iec_status, IEC_NOT_PRESENT);
}

TEST_F(DriveBus, CallsInTheWrongStateTimeOut) {
    iec_iecout('x');
    EXPECT_EQ(iec_status, IEC_READ_TIMEOUT);
    iec_unlisten();
    EXPECT_EQ(iec_status, IEC_READ_TIMEOUT);
    iec_untalk();
    EXPECT_EQ(iec_status, IEC_READ_TIMEOUT);
    // A byte comes back even on failure, here 13, so iec_status is the only sign that it is not
    // data.
    EXPECT_EQ(iec_iecin(), 13);
    EXPECT_EQ(iec_status, IEC_READ_TIMEOUT);
    iec_talk(8);
    iec_sectalk(0x63);   // channel 3 is not open
    EXPECT_EQ(iec_status, IEC_READ_TIMEOUT);
    EXPECT_EQ(cbm_error_code, 61);
}

// With no error pending, addressing a closed channel sets 61, as the test above shows. Here 31 is
// already waiting and must survive.
TEST_F(DriveBus, ReadingAClosedChannelKeepsAPendingError) {
    bus_command("Q");   // 31
    iec_talk(8);
    iec_sectalk(0x62);
    EXPECT_EQ(cbm_read_byte(2), 13);
    EXPECT_EQ(iec_status, IEC_READ_TIMEOUT);
    EXPECT_EQ(cbm_error_code, 31);
    iec_untalk();
}

TEST_F(DriveBus, OpenNameKeepsSixtyThreeBytes) {
    iec_listen(8);
    iec_seclisten(0xF2);
    for (int i = 0; i < 70; i++) iec_iecout('A');
    // Looked at before UNLISTEN ends the name: bytes 64 to 70 were dropped without lengthening it.
    EXPECT_EQ(cbm_channels[2].name_length, 63);
    iec_unlisten();
}

TEST_F(DriveBus, CommandRunsOnReturnOrAtUnlisten) {
    bus_command("Q");
    EXPECT_EQ(cbm_error_code, 31);
    bus_command("I");
    EXPECT_EQ(cbm_error_code, 0);
    // Puts 31 back, so the 0 below can only come from the command sent without a return.
    bus_command("Q");
    bus_write(15, text_bytes("I"));   // no carriage return: runs at UNLISTEN
    EXPECT_EQ(cbm_error_code, 0);
    EXPECT_EQ(cbm_channels[15].handle, HANDLE_CLOSED);   // the implicit channel closed again
}

TEST_F(DriveBus, ImplicitCommandChannelRepeatsOkAfterTheReply) {
    bus_command("Q");
    iec_talk(8);
    iec_sectalk(0x6F);
    EXPECT_EQ(cbm_channels[15].handle, HANDLE_IMPLICIT_COMMAND);
    std::string reply;
    while (true) {
        int c = iec_iecin();
        reply += char(c);
        // EOF arrives together with the last byte, so the byte is appended before the status is
        // tested.
        if (iec_status & IEC_EOF) break;
        ASSERT_LT(reply.size(), 64u);
    }
    EXPECT_EQ(reply, "31,SYNTAX ERROR,00,00\r");
    std::string again;
    // "00,OK,00,00" and its return make 12 bytes. They are read under the same TALK, past the EOF
    // of the first reply.
    for (int i = 0; i < 12; i++) again += char(iec_iecin());
    EXPECT_EQ(again, "00,OK,00,00\r");
    iec_untalk();
    EXPECT_EQ(cbm_channels[15].handle, HANDLE_CLOSED);
}

// GET#15 addresses the drive anew for every byte: the reply goes on where it stopped.
TEST_F(DriveBus, GetLoopReadsTheWholeReply) {
    bus_command("Q");
    std::string reply;
    // The reply has 22 bytes, so the loop normally leaves in round 22; 40 only bounds it if EOF
    // never comes.
    for (int i = 0; i < 40; i++) {
        iec_talk(8);
        iec_sectalk(0x6F);
        int c = iec_iecin();
        // The status belongs to the byte just read, so it is saved before UNTALK can change it.
        int st = iec_status;
        iec_untalk();
        reply += char(c);
        if (st & IEC_EOF) break;
    }
    EXPECT_EQ(reply, "31,SYNTAX ERROR,00,00\r");
    EXPECT_EQ(bus_error(), "00,OK,00,00\r");
}

// The name given to OPEN 15 runs as a command without a carriage return. The channel is then a
// real one, unlike the implicit one that UNTALK closes.
TEST_F(DriveBus, OpenFifteenRunsItsName) {
    bus_open(15, "Q");
    EXPECT_EQ(cbm_error_code, 31);
    EXPECT_EQ(cbm_channels[15].handle, HANDLE_COMMAND);
    EXPECT_EQ(bus_error(), "31,SYNTAX ERROR,00,00\r");
    EXPECT_EQ(cbm_channels[15].handle, HANDLE_COMMAND);   // stays open until CLOSE
    bus_close(15);
    EXPECT_EQ(cbm_channels[15].handle, HANDLE_CLOSED);
}

// Two layers refuse in different ways: iec_iecout reports a timeout, while cbm_write_byte, called
// directly, reports a refused write and sets 61.
TEST_F(DriveBus, WritingAClosedChannelIsRefused) {
    iec_listen(8);
    iec_seclisten(0x64);
    iec_iecout('x');
    EXPECT_EQ(iec_status, IEC_READ_TIMEOUT);   // not open: the bus refuses
    cbm_write_byte(4, 'x');
    EXPECT_EQ(iec_status, IEC_WRITE_REFUSED);
    EXPECT_EQ(cbm_error_code, 61);
    iec_unlisten();
}

TEST_F(DriveBus, BufferChannelRefusesTheByteAfterAFullBuffer) {
    bus_open(2, "#");
    iec_listen(8);
    iec_seclisten(0x62);
    // Bytes 0 to 255 fill the buffer and each must be accepted; the 257th is the first one
    // refused.
    for (int i = 0; i < 256; i++) {
        iec_iecout(i);
        ASSERT_EQ(iec_status, 0);
    }
    iec_iecout(0);
    EXPECT_EQ(iec_status, IEC_WRITE_REFUSED);
    iec_unlisten();
}

class DriveTraps : public DriveTest {
protected:
    void SetUp() override {
        DriveTest::SetUp();
        // Fills the ROM with one known value, so that any byte the installer writes stands out.
        // This has to come before iec_install_traps.
        memset(mem_kernal_rom, 0xEA, sizeof mem_kernal_rom);
        d1541_slow_mode = 0;
        iec_install_traps();
        bus_error();
    }
    void trap(uint8_t n, uint8_t a) {
        cpu_a = a;
        // A recognisable start address: afterwards cpu_pc shows whether the trap stayed, stepped
        // over its two bytes to 0x1236 or jumped to a resume address.
        cpu_pc = 0x1234;
        iec_dispatch_trap(n);
    }
};

TEST_F(DriveTraps, InstallPlantsTheEightTrapsAndTheCli) {
    const uint16_t sites[8] = {0xED09, 0xEDC7, 0xEDEF, 0xEE13, 0xED0C, 0xEDB9, 0xEDFE, 0xEDDD};
    for (int n = 1; n <= 8; n++) {
        // The ROM array starts at 0xE000. Trap 4 belongs at 0xEE13, so offset 0x0E13 holds 0x02
        // and offset 0x0E14 holds 4.
        EXPECT_EQ(mem_kernal_rom[sites[n - 1] - 0xE000], 0x02);
        EXPECT_EQ(mem_kernal_rom[sites[n - 1] - 0xE000 + 1], n);
    }
    EXPECT_EQ(mem_kernal_rom[0xEDEA - 0xE000], 0x58);
}

TEST_F(DriveTraps, SlowModeLeavesTheKernalAlone) {
    // SetUp has already planted the traps, so the ROM is refilled before the install in slow mode
    // is tried.
    memset(mem_kernal_rom, 0xEA, sizeof mem_kernal_rom);
    d1541_slow_mode = 1;
    iec_install_traps();
    // The flag is a global that outlives the test, so it is put back.
    d1541_slow_mode = 0;
    EXPECT_EQ(mem_kernal_rom[0xED09 - 0xE000], 0xEA);
}

// LOAD as the KERNAL performs it, through the traps.
TEST_F(DriveTraps, LoadSequenceSetsStatusByteAndResumeAddresses) {
    write_file("prog", {0x01, 0x08, 0xAA, 0xBB});
    cbm_dir_rebuild();
    mem_ram[0x90] = 0;
    // The order is that of a LOAD: LISTEN, secondary address, name and UNLISTEN open the file,
    // then TALK and its secondary address start the reading.
    trap(5, 8);
    EXPECT_EQ(cpu_pc, 0xEE82);
    trap(6, 0xF0);
    EXPECT_EQ(mem_ram[0x95], 0xF0);
    for (char c : std::string("PROG")) trap(8, uint8_t(c));
    EXPECT_EQ(cpu_pc, 0xEDEA);
    trap(7, 0);
    trap(1, 8);
    trap(2, 0x60);
    Bytes got;
    for (int i = 0; i < 4; i++) {
        trap(4, 0);
        EXPECT_EQ(cpu_pc, 0xEE80);
        got.push_back(mem_ram[0xA4]);
        // ST turns to 0x40 only with the fourth and last byte, not one read later.
        EXPECT_EQ(mem_ram[0x90], i == 3 ? 0x40 : 0x00);
    }
    EXPECT_EQ(got, Bytes({0x01, 0x08, 0xAA, 0xBB}));
    trap(3, 0);
    // Secondary address 0xE0 closes channel 0; UNTALK alone would leave it open.
    trap(5, 8);
    trap(6, 0xE0);
    trap(7, 0);
    EXPECT_EQ(cbm_channels[0].handle, HANDLE_CLOSED);

    mem_ram[0x90] = 0;
    trap(5, 9);
    EXPECT_EQ(mem_ram[0x90], 0x80);
}

// These forms go on behind the two trap bytes and do not write ST at 0x90. The 0x80 of the failed
// LISTEN is therefore fetched into A with trap 17, and trap 12 returns its byte in A too.
TEST_F(DriveTraps, ContinuingFormsAdvancePastTheTrapAndLeaveStAlone) {
    mem_ram[0x90] = 0;
    trap(13, 9);   // LISTEN 9: not present
    EXPECT_EQ(cpu_pc, 0x1236);
    EXPECT_EQ(mem_ram[0x90], 0);
    trap(17, 0);
    EXPECT_EQ(cpu_a, 0x80);
    EXPECT_EQ(cpu_pc, 0x1236);
    trap(9, 8);
    trap(10, 0x6F);
    trap(12, 0);
    EXPECT_EQ(cpu_a, '0');
    EXPECT_EQ(cpu_pc, 0x1236);
}

// cpu_pc is not moved, so the CPU would meet the same trap again. Unknown numbers still get a
// printable name.
TEST_F(DriveTraps, UnknownTrapStaysOnTheTrap) {
    testing::internal::CaptureStdout();
    trap(18, 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Illegal emulator trap 18 at $1234\n");
    EXPECT_EQ(cpu_pc, 0x1234);
    EXPECT_STREQ(iec_trap_name(4), "k-iecin");
    EXPECT_STREQ(iec_trap_name(17), "STATUS");
    EXPECT_STREQ(iec_trap_name(200), "unknown illegal");
}

// Channels that were never opened hold no host file: the first drive reset of a fresh process
// leaves its inherited descriptors (standard input among them) alone. Runs in a new process.
TEST(DriveStartup, FirstResetClosesNoInheritedDescriptor) {
    // The test starts its own program again with this variable set, and the new process takes this
    // branch. It uses plain TEST because DriveTest's SetUp would already have reset the drive.
    if (getenv("PALOMIR_DRIVE_FRESH_PROCESS")) {
        ASSERT_NE(fcntl(0, F_GETFD), -1);
        cbm_reset();
        EXPECT_NE(fcntl(0, F_GETFD), -1) << "the drive reset closed standard input";
        for (const CbmChannel& ch : cbm_channels) EXPECT_EQ(ch.handle, HANDLE_CLOSED);
        return;
    }
    char templ[] = "/tmp/palomir-drive-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int null_fd = open("/dev/null", O_RDONLY);
        // Descriptor 0 is made to be open whatever the parent had there. Exit codes 126 and 127
        // tell a failed preparation from a failed exec.
        if (null_fd < 0 || dup2(null_fd, 0) < 0 || chdir(templ) != 0) _exit(126);
        setenv("PALOMIR_DRIVE_FRESH_PROCESS", "1", 1);
        // A fork alone would copy the channel state left by earlier tests; the exec starts with
        // freshly initialised globals.
        execl("/proc/self/exe", "palomir_tests", "--gtest_filter=DriveStartup.FirstResetClosesNoInheritedDescriptor",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Removed before the checks on the status, so a failing child leaves no directory behind.
    remove_tree(templ);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
