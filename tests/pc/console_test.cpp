// The console's characters: bytes $80-$FF shown through code page 437; reading a terminal.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "pc_fixture.h"

namespace {

std::string utf8_of(const std::string& bytes) {
    std::string out(bytes.size() * CONSOLE_UTF8_MAX, '\0');
    out.resize(console_to_utf8(bytes.data(), bytes.size(), out.data()));
    return out;
}

TEST(PcConsole, BytesAboveAsciiAreCodePage437AsUtf8) {
    const std::pair<std::string, std::string> cases[] = {
        {"A z~\x7F\t\x01\n", "A z~\x7F\t\x01\n"},                // ASCII, DEL and control codes as they are
        {"\x80\x81\x9E\x9F", "\u00C7\u00FC\u20A7\u0192"},       // Ç ü ₧ ƒ
        {"\xA0\xB0\xB3\xC4\xDB", "\u00E1\u2591\u2502\u2500\u2588"},   // á ░ │ ─ █
        {"\xE1\xE3\xF8\xFE\xFF", "\u00DF\u03C0\u00B0\u25A0\u00A0"},   // ß π ° ■ no-break space
    };
    for (const auto& [bytes, utf8] : cases) EXPECT_EQ(utf8_of(bytes), utf8);
}

TEST(PcConsole, WrittenCharactersFollowWhatWasPrintedBefore) {
    testing::internal::CaptureStdout();
    printf("box ");
    pc_console_write("\xC9\xCD\xBB\n", 4);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "box \u2554\u2550\u2557\n");
}

// Ctrl+D on a terminal ends one read, not the terminal: the next line typed is read (the monitor
// and the pause key read the terminal again each time they are used).
TEST_F(PcTest, EndOfInputOnATerminalEndsOnlyThatRead) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal here";
    int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    int saved_input = dup(STDIN_FILENO);
    dup2(terminal, STDIN_FILENO);
    clearerr(stdin);
    const char typed[] = "\x04r\n\x04x\n";   // Ctrl+D, a line, Ctrl+D, a key and Return
    ASSERT_EQ(write(master, typed, sizeof typed - 1), ssize_t(sizeof typed - 1));
    char line[16];
    EXPECT_EQ(pc_console_read_line(line, sizeof line), nullptr);
    const char* read = pc_console_read_line(line, sizeof line);
    EXPECT_STREQ(read ? read : "(end of input)", "r\n");
    EXPECT_EQ(pc_console_getchar(), -1);
    EXPECT_EQ(pc_console_getchar(), 'x');
    dup2(saved_input, STDIN_FILENO);
    clearerr(stdin);
    close(saved_input);
    close(terminal);
    close(master);
}

}  // namespace
