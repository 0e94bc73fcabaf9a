/*
 * Tests how a setting is found among option, environment, configuration file and default, how
 * option text is parsed, and how a library entry is matched. ConfigTest points the global
 * cfg_file_name into a fresh temporary directory, and LibraryTest adds cfg_library on top. Both
 * globals borrow the c_str() of a fixture member, so TearDown has to detach them before those
 * strings are destroyed.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "app/app.h"
#include "input/kbd.h"
#include "program_runner.h"

namespace {

struct ConfigTest : ::testing::Test {
    std::string dir = make_temp_dir();
    const char* saved_file = cfg_file_name;
    std::string file = dir + "/c64.conf";
    void SetUp() override {
        unsetenv("C64LIB");
        unsetenv("C64DIR");
        cfg_file_name = file.c_str();
    }
    void TearDown() override {
        cfg_file_name = saved_file;
        unsetenv("C64LIB");
        remove_tree(dir);
    }
};

TEST_F(ConfigTest, OptionWinsOverEnvironmentWhichWinsOverFile) {
    write_file(file, "C64LIB=from-file\n");
    EXPECT_STREQ(cfg_lookup("C64LIB", "given", "lib.c64"), "given");
    setenv("C64LIB", "from-env", 1);
    EXPECT_STREQ(cfg_lookup("C64LIB", nullptr, "lib.c64"), "from-env");
    unsetenv("C64LIB");
    EXPECT_STREQ(cfg_lookup("C64LIB", nullptr, "lib.c64"), "from-file");
    remove_tree(file);
    EXPECT_STREQ(cfg_lookup("C64LIB", nullptr, "lib.c64"), "lib.c64");
}

// A configuration file that cannot be read is no configuration file: the default, and no end.
TEST_F(ConfigTest, UnreadableConfigurationFileGivesTheDefault) {
    // A directory cannot be read as text, and a plain open of a FIFO waits for a writer. This one
    // has none, so a lookup that waited would never return.
    ASSERT_EQ(mkdir(file.c_str(), 0755), 0);
    EXPECT_STREQ(cfg_lookup("C64LIB", nullptr, "lib.c64"), "lib.c64");
    remove_tree(file);
    ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
    EXPECT_STREQ(cfg_lookup("C64LIB", nullptr, "lib.c64"), "lib.c64");
}

// A variable that is set but empty still wins over the file, whereas an empty value in the file
// gives the default.
TEST_F(ConfigTest, EmptyEnvironmentValueIsReturned) {
    write_file(file, "C64LIB=from-file\n");
    setenv("C64LIB", "", 1);
    EXPECT_STREQ(cfg_lookup("C64LIB", nullptr, "lib.c64"), "");
}

TEST_F(ConfigTest, FirstMatchingLineDecidesEvenWhenTooShort) {
    struct Case { const char* contents; const char* key; const char* expected; };
    // The key is matched as a prefix and the one character after it is skipped whatever it is, so
    // C64DIRX=/y looked up as C64DIR gives =/y. Byte 0x1A ends the file; its literal is closed at
    // once because the C64 that follows would otherwise be read as more hex digits.
    const Case cases[] = {
        {"C64LIB\nC64LIB=full\n", "C64LIB", "lib.c64"},
        {"C64LIB=\nC64LIB=full\n", "C64LIB", "lib.c64"},
        {"C64LIB x\n", "C64LIB", "x"},
        {"C64DIRX=/y\n", "C64DIR", "=/y"},
        {"OTHER=1\nC64LIB=second\n", "C64LIB", "second"},
        {"C64LIB=dos\r\n", "C64LIB", "dos"},
        {"C64LIB=before\x1A" "C64LIB=after\n", "C64LIB", "before"},
        {"\x1A" "C64LIB=after\n", "C64LIB", "lib.c64"},
        {"c64lib=lower\n", "C64LIB", "lib.c64"},
    };
    for (const Case& c : cases) {
        write_file(file, c.contents);
        const char* v = cfg_lookup(c.key, nullptr, "lib.c64");
        EXPECT_STREQ(v, c.expected) << c.contents;
    }
}

TEST_F(ConfigTest, LongLinesArriveInPieces) {
    // X and 254 letters are 255 characters, which with the terminator fill a 256-byte piece. The
    // next piece therefore begins with the key and is matched like a line of its own.
    std::string line = "X" + std::string(254, 'a') + "C64LIB=piece\n";
    write_file(file, line);
    EXPECT_STREQ(cfg_lookup("C64LIB", nullptr, "lib.c64"), "piece");
}

TEST_F(ConfigTest, LineEndSplitFromItsCarriageReturnByThePieceLength) {
    // 254 characters, then CR LF: DOS text mode hands over 254 characters and the line end.
    std::string value(254 - 7, 'v');
    // Key and equals sign (7), value (247) and line end make 255 characters, just enough for a
    // 256-byte piece. If the carriage return took a place, the next read would give a lone line
    // end instead of "next".
    write_file(file, "C64LIB=" + value + "\r\nnext\n");
    EXPECT_EQ(cfg_lookup("C64LIB", nullptr, "lib.c64"), value);
    FILE* f = fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char piece[256];
    ASSERT_TRUE(app_read_text_line(f, piece, sizeof piece));
    EXPECT_EQ(std::string(piece), "C64LIB=" + value + "\n");
    ASSERT_TRUE(app_read_text_line(f, piece, sizeof piece));
    EXPECT_STREQ(piece, "next\n");
    fclose(f);
}

TEST(OptionTest, ProgramNameFromPath) {
    EXPECT_STREQ(app_name_from_path(nullptr), "c64");
    EXPECT_STREQ(app_name_from_path(""), "c64");
    EXPECT_STREQ(app_name_from_path("/games/zork"), "zork");
    EXPECT_STREQ(app_name_from_path("c64.exe"), "c64");
    EXPECT_STREQ(app_name_from_path("ZORK.EXE"), "ZORK.EXE");
    EXPECT_STREQ(app_name_from_path("a.exe.bak"), "a.exe.bak");
}

TEST(OptionTest, NumbersAreLeadingDigitsClamped) {
    EXPECT_EQ(app_parse_number("12abc"), 12);
    EXPECT_EQ(app_parse_number("-5"), -5);
    EXPECT_EQ(app_parse_number("x"), 0);
    EXPECT_EQ(app_parse_number(""), 0);
    EXPECT_EQ(app_parse_number("99999999999999999999"), 2147483647);
    EXPECT_EQ(app_parse_number("-99999999999999999999"), -2147483647 - 1);
}

struct LibraryTest : ConfigTest {
    std::string lib = dir + "/lib.c64";
    void SetUp() override {
        ConfigTest::SetUp();
        cfg_library = lib.c_str();
    }
    void TearDown() override {
        cfg_library = nullptr;
        ConfigTest::TearDown();
    }
};

TEST_F(LibraryTest, FieldsAndMatching) {
    // A space ends the identifier but may stand inside the directory, and a run of tabs separates
    // only once. An entry needs exactly three fields, and the first of two equal identifiers
    // counts.
    write_file(lib,
               "# comment\tdir\tkeys\n"
               "  #zork\tno\tno\n"
               "only\tdirectory\n"
               "four\ta\tb\tc\n"
               "zork\tmy games\tload\"*\",8~\r\n"
               "zork\tsecond\tk\n"
               "blank dir2\t\tkeys2\n");
    ASSERT_EQ(lib_lookup("ZORK"), 0);
    EXPECT_STREQ(cfg_dir, "my games");
    EXPECT_STREQ(kbd_typed_keys, "load\"*\",8~");
    ASSERT_EQ(lib_lookup("Zork"), 0);
    ASSERT_EQ(lib_lookup("blank"), 0);
    EXPECT_STREQ(cfg_dir, "dir2");
    EXPECT_STREQ(kbd_typed_keys, "keys2");
    EXPECT_EQ(lib_lookup("only"), -1);
    EXPECT_EQ(lib_lookup("four"), -1);
    EXPECT_EQ(lib_lookup("#zork"), -1);
    EXPECT_EQ(lib_lookup("LISTING"), -1);
    EXPECT_EQ(lib_lookup("zor"), -1);
    cfg_dir = nullptr;
}

TEST_F(LibraryTest, MissingLibraryDies) {
    EXPECT_EXIT(lib_lookup("zork"), ::testing::ExitedWithCode(1), "library '.*lib.c64' not present.");
}

}  // namespace
