// The OPEN name parser, the wildcard matcher, short host names and command numbers.
#include "drive_fixture.h"

namespace {

// One name and what cbm_parse_file_name must leave in cbm_request for it. In a row with a nonzero
// result the fields from type on are not compared.
struct ParseCase {
    const char* text;
    int result;        // 0, or the error code set
    // type, filter and mode hold the letter itself, or 0 where none was accepted: "DATA,P,X" keeps
    // type 'P' but gets mode 0. With type 'L' the mode is the byte after the comma, so \x32 gives
    // 50.
    int type, filter, mode, replace, listing, buffer;
    const char* name;
};

// Names as the C64 sends them: unshifted letters are PETSCII $41-$5A.
const ParseCase PARSE_CASES[] = {
    {"HELLO", 0, 0, 0, 0, 0, 0, 0, "hello"},
    {"0:HELLO", 0, 0, 0, 0, 0, 0, 0, "hello"},
    {":HELLO", 0, 0, 0, 0, 0, 0, 0, "hello"},
    {"12:HELLO", 74, 0, 0, 0, 0, 0, 0, ""},
    {"@0:NEW", 0, 0, 0, 0, 1, 0, 0, "new"},
    {"$", 0, 0, 0, 0, 0, 1, 0, ""},
    {"$1", 0, 0, 0, 0, 0, 1, 0, ""},
    {"$0:A*=P", 0, 0, 'P', 0, 0, 1, 0, "a*"},
    {"$*=X", 33, 0, 0, 0, 0, 1, 0, ""},
    {"$*=PP", 33, 0, 0, 0, 0, 1, 0, ""},
    {"#", 0, 0, 0, 0, 0, 0, 1, "#"},
    {"#3", 0, 0, 0, 0, 0, 0, 1, "#"},
    {"DATA,S,R", 0, 'S', 0, 'R', 0, 0, 0, "data"},
    {"DATA,S,W", 0, 'S', 0, 'W', 0, 0, 0, "data"},
    {"LOG,S,A", 0, 'S', 0, 'A', 0, 0, 0, "log"},
    {"DATA,P,X", 0, 'P', 0, 0, 0, 0, 0, "data"},
    {"DATA,Q", 0, 0, 0, 0, 0, 0, 0, "data"},
    {"DATA,S,", 33, 'S', 0, 0, 0, 0, 0, ""},
    {"REL,L", 33, 'L', 0, 0, 0, 0, 0, ""},
    {"REL,L,\x32", 0, 'L', 0, 50, 0, 0, 0, "rel"},
    {"REL,L,\xFF", 33, 'L', 0, 0, 0, 0, 0, ""},
    {"$,S", 33, 0, 0, 0, 0, 1, 0, ""},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE,S", 33, 0, 0, 0, 0, 0, 0, ""},
    {"AB*CD", 0, 0, 0, 0, 0, 0, 0, "ab*"},
    {"\xC1\x42", 0, 0, 0, 0, 0, 0, 0, "Ab"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQ", 0, 0, 0, 0, 0, 0, 0,
     "abcdefghijklmnopqrstuvwxyzabcdefghijklm"},
};

TEST(DriveNames, ParserTable) {
    for (const ParseCase& c : PARSE_CASES) {
        SCOPED_TRACE(c.text);
        // The code is global and neighbouring rows expect the same 33; without the reset a row
        // could pass on the code its predecessor left.
        cbm_error_code = 0;
        int r = cbm_parse_file_name(c.text, int(strlen(c.text)));
        if (c.result) {
            EXPECT_EQ(r, 1);
            EXPECT_EQ(cbm_error_code, c.result);
            continue;
        }
        EXPECT_EQ(r, 0);
        EXPECT_EQ(cbm_request.type, c.type);
        EXPECT_EQ(cbm_request.type_filter, c.filter);
        EXPECT_EQ(cbm_request.mode, c.mode);
        EXPECT_EQ(cbm_request.replace, c.replace);
        EXPECT_EQ(cbm_request.listing, c.listing);
        EXPECT_EQ(cbm_request.buffer, c.buffer);
        EXPECT_STREQ(cbm_request.name, c.name);
    }
}

struct MatchCase {
    const char* name;
    const char* pattern;
    int match;
};
// Case is ignored, and a backslash makes the next character literal. A star may match nothing, yet
// the text after it must still fit the end of the name: for "abcbc" and "a*bc" the star has to
// take the first "bc", not stop at it.
const MatchCase MATCH_CASES[] = {
    {"a", "a*", 1}, {"abc", "a*", 1}, {"ABC", "a*", 1}, {"abc", "A*", 1},
    {"abc", "a?c", 1}, {"ac", "a?c", 0}, {"abc", "*c", 1}, {"abd", "*c", 0},
    {"a*", "a\\*", 1}, {"ab", "a\\*", 0}, {"a", "a\\", 1}, {"ab", "a\\", 0},
    {"", "", 1}, {"a", "", 0}, {"", "*", 1}, {"abc", "**", 1}, {"abcbc", "a*bc", 1},
    {"ab", "a**b", 1}, {"abc", "abc?", 0}, {"hello.prg", "hello*", 1}, {"x", "?", 1}, {"", "?", 0},
};

TEST(DriveNames, WildcardTable) {
    for (const MatchCase& c : MATCH_CASES) {
        EXPECT_EQ(cbm_wildcard_match(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
    }
}

TEST(DriveNames, ShortHostNames) {
    // Results have one to eight characters. "my game disk" without its spaces has ten letters, and
    // losing the last two vowels makes it "mygamdsk"; "hello-world 1989" keeps its digits whole
    // and gives up letters instead.
    const char* cases[][2] = {
        {"my game disk", "mygamdsk"}, {"radar universe 2", "rdrnvrs2"}, {"test", "test"},
        {"--", "__"}, {"", "_"}, {"hello-world 1989", "hllw1989"}, {"!!!", "_"},
        {"ABCdef", "abcdef"}, {"1234567890", "12345678"},
    };
    for (auto& c : cases) EXPECT_STREQ(host_short_name(c[0]), c[1]) << c[0];
}

TEST(DriveNames, NumbersParseWithoutOverflow) {
    const char* text = ":2 0 18 99999999999999999999";
    const char* p = text;
    EXPECT_EQ(cbm_parse_number(&p, 1), 2);
    EXPECT_EQ(cbm_parse_number(&p, 0), 0);
    EXPECT_EQ(cbm_parse_number(&p, 0), 18);
    EXPECT_EQ(cbm_parse_number(&p, 0), 99999);
    // No number is left, which also shows that the capped call before consumed the whole run of
    // digits.
    EXPECT_EQ(cbm_parse_number(&p, 0), -1);
    const char* comma = ",1";
    // A comma is refused ahead of the first number (second argument 1) but stepped over between
    // later ones, as the list below shows.
    EXPECT_EQ(cbm_parse_number(&comma, 1), -1);
    const char* list = "2,0,18,1";
    EXPECT_EQ(cbm_parse_number(&list, 1), 2);
    EXPECT_EQ(cbm_parse_number(&list, 0), 0);
    const char* letter = ":x";
    EXPECT_EQ(cbm_parse_number(&letter, 1), -1);
}

}  // namespace
