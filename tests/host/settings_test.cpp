/*
 * Checks how host_read_settings turns named settings into a HostSettings, without touching the
 * process's real environment. Each test fills a shared map, and the parser reads it through a
 * lookup callback. Every case must assign the whole map before parsing, or entries from an earlier
 * one would leak in.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "host/host.h"

namespace {

std::map<std::string, std::string> fake_environment;

// An absent name gives nullptr but an empty value gives "", and the tests rely on the difference:
// no PALOMIR_HOST means HOST_AUTO, an empty one is an error. The pointer lasts only until the map
// is next assigned.
const char* fake_lookup(const char* name) {
    auto it = fake_environment.find(name);
    return it == fake_environment.end() ? nullptr : it->second.c_str();
}

TEST(HostSettings, DefaultsWhenNothingIsSet) {
    fake_environment = {};
    HostSettings s;
    std::string error;
    ASSERT_TRUE(host_read_settings(fake_lookup, &s, &error));
    EXPECT_EQ(s.host, HOST_AUTO);
    EXPECT_FALSE(s.time_given);
    EXPECT_FALSE(s.sync_given);
    EXPECT_FALSE(s.run_seconds_given);
    EXPECT_TRUE(s.screenshot.empty());
    EXPECT_TRUE(s.keys.empty());
}

TEST(HostSettings, ReadsEverySetting) {
    fake_environment = {{"PALOMIR_HOST", "headless"},    {"PALOMIR_TIME", "real"},
                        {"PALOMIR_RUN_SECONDS", "2.5"},  {"PALOMIR_SCREENSHOT", "s.png"},
                        {"PALOMIR_KEYS", "1:Return"},    {"PALOMIR_AUDIO_OUT", "a.wav"},
                        {"PALOMIR_SYNC", "on"}};
    HostSettings s;
    std::string error;
    ASSERT_TRUE(host_read_settings(fake_lookup, &s, &error)) << error;
    EXPECT_EQ(s.host, HOST_HEADLESS);
    EXPECT_TRUE(s.time_given);
    EXPECT_EQ(s.time, PC_TIME_REAL);
    EXPECT_TRUE(s.sync_given);
    EXPECT_TRUE(s.sync);
    EXPECT_TRUE(s.run_seconds_given);
    // 2.5 seconds is held as 2.5 * 1000000 microseconds.
    EXPECT_EQ(s.run_us, 2500000u);
    EXPECT_EQ(s.screenshot, "s.png");
    // Asserted, since indexing an empty list below would be undefined.
    ASSERT_EQ(s.keys.size(), 1u);
    EXPECT_EQ(s.keys[0].keys[0], SDL_SCANCODE_RETURN);
}

TEST(HostSettings, AMalformedSettingIsNamedInTheMessage) {
    const std::pair<const char*, const char*> cases[] = {
        {"PALOMIR_HOST", "sdl"},          {"PALOMIR_HOST", ""},
        {"PALOMIR_TIME", "fast"},         {"PALOMIR_RUN_SECONDS", "three"},
        {"PALOMIR_RUN_SECONDS", "-1"},    {"PALOMIR_RUN_SECONDS", "1e3"},
        {"PALOMIR_RUN_SECONDS", ""},      {"PALOMIR_RUN_SECONDS", "."},
        {"PALOMIR_SCREENSHOT", ""},       {"PALOMIR_KEYS", "Return"},
        {"PALOMIR_SYNC", "yes"},          {"PALOMIR_SYNC", ""},
    };
    for (const auto& [name, value] : cases) {
        fake_environment = {{name, value}};
        HostSettings s;
        std::string error;
        EXPECT_FALSE(host_read_settings(fake_lookup, &s, &error)) << name << "=" << value;
        // With position 0, rfind can match only at the start, so the message must begin with the
        // setting's name.
        EXPECT_EQ(error.rfind(name, 0), 0u) << error;
    }
}

}  // namespace
