// The console's characters: bytes $80-$FF shown through code page 437.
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

}  // namespace
