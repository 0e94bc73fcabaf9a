// A drive in a fresh temporary directory, driven through its bus entry points as the KERNAL
// traps would, and .d64 images formatted in memory.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "drive/serial/cbm.h"

namespace drive_test {

using Bytes = std::vector<uint8_t>;

// Uses lstat, so a link is unlinked itself and never followed; the tests make links that lead to
// directories elsewhere in the tree. A path that does not exist is skipped silently.
inline void remove_tree(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        // A directory without read or write permission could not be listed and emptied, and rmdir
        // needs it empty.
        chmod(path.c_str(), 0700);
        if (DIR* dir = opendir(path.c_str())) {
            while (struct dirent* d = readdir(dir)) {
                // Following these two would recurse without end or climb out of the tree.
                if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0) continue;
                remove_tree(path + "/" + d->d_name);
            }
            closedir(dir);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

// A relative name depends on the working directory, which is the served root in most tests. A
// failed assertion here returns from this helper only; the calling test goes on.
inline void write_file(const std::string& name, const Bytes& data, mode_t mode = 0644) {
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(write(fd, data.data(), data.size()), ssize_t(data.size()));
    close(fd);
    // open applies the mode only to a new file and lessens it by the umask, so the exact mode is
    // set afterwards. A read-only file can thus still be filled first.
    chmod(name.c_str(), mode);
}

// A missing file and an empty one both give an empty result; use exists where the difference
// matters.
inline Bytes read_file(const std::string& name) {
    Bytes data;
    int fd = open(name.c_str(), O_RDONLY);
    if (fd < 0) return data;
    uint8_t buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) data.insert(data.end(), buf, buf + n);
    close(fd);
    return data;
}

// lstat reports a link as present even when its target is gone.
inline bool exists(const std::string& name) {
    struct stat st;
    return lstat(name.c_str(), &st) == 0;
}

inline Bytes text_bytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// ---- The bus as the KERNAL drives it ----

inline void bus_send_name(int secondary, const std::string& name) {
    // Always addresses device 8, so this fails once the drive has another number.
    iec_listen(8);
    iec_seclisten(secondary);
    // unsigned char keeps bytes above 0x7F from turning into negative arguments.
    for (unsigned char c : name) iec_iecout(c);
    iec_unlisten();
}

// The channel goes into the low four bits: channel 2 gives 0xF2. The result of the OPEN is not
// returned; ask bus_error for it.
inline void bus_open(int channel, const std::string& name) {
    bus_send_name(0xF0 | channel, name);
}

inline void bus_close(int channel) {
    iec_listen(8);
    iec_seclisten(0xE0 | channel);
    iec_unlisten();
}

// Reads a channel until end of file (bounded); the last status is kept in *status.
inline Bytes bus_read(int channel, int* status = nullptr, size_t limit = 1 << 20) {
    Bytes data;
    iec_talk(8);
    iec_sectalk(0x60 | channel);
    // A channel that cannot be read is already flagged here, so the loop does not start and the
    // result is empty.
    int st = iec_status;
    while (st == 0 && data.size() < limit) {
        int byte = iec_iecin();
        st = iec_status;
        // A timeout without EOF means the byte is not data and is dropped. With EOF it is the last
        // real byte and is kept.
        if ((st & IEC_READ_TIMEOUT) && !(st & IEC_EOF)) break;
        data.push_back(uint8_t(byte));
    }
    iec_untalk();
    if (status) *status = st;
    return data;
}

// Refused bytes are not reported to the caller, and sending goes on after them.
inline void bus_write(int channel, const Bytes& data) {
    iec_listen(8);
    iec_seclisten(0x60 | channel);
    for (uint8_t b : data) iec_iecout(b);
    iec_unlisten();
}

// A command on channel 15 without an OPEN, as PRINT#15 sends it.
inline void bus_command(const std::string& text) {
    bus_write(15, text_bytes(text + "\r"));
}

// Reading uses the message up: a second call returns the OK text.
inline std::string bus_error() {
    Bytes b = bus_read(15);
    return std::string(b.begin(), b.end());
}

// The status is that of the read, taken before the channel is closed.
inline Bytes bus_load(const std::string& name, int* status = nullptr) {
    bus_open(0, name);
    Bytes data = bus_read(0, status);
    bus_close(0);
    return data;
}

inline void bus_save(const std::string& name, const Bytes& data) {
    bus_open(1, name);
    bus_write(1, data);
    bus_close(1);
}

// ---- .d64 images built in memory ----

inline int block_offset(int track, int sector) {
    // Blocks are numbered from 0 across the tracks. With 21 sectors on each of the first 17
    // tracks, 18/0 is block 357 and starts at byte 91392.
    return (TRACK_FIRST_BLOCK[track] + sector) * 256;
}

struct TestImage {
    Bytes bytes;
    int tracks;
    // Marks a block used in the BAM.
    void use(int track, int sector) {
        // The entry of a track is four bytes: the free count and a bitmap in which a set bit means
        // free. Sector 10 is bit 2 of e[2]. Tracks go up to 35, since 4 * 36 is 0x90, where the
        // disk name begins.
        uint8_t* e = &bytes[block_offset(18, 0) + 4 * track];
        // A block already marked is left alone, so the count drops only once for it.
        if (e[1 + sector / 8] & (1 << (sector & 7))) {
            e[1 + sector / 8] &= uint8_t(~(1 << (sector & 7)));
            e[0]--;
        }
    }
    // Points into the byte vector, so it is valid only while the vector is not resized.
    uint8_t* block(int track, int sector) { return &bytes[block_offset(track, sector)]; }
    // Adds a file in directory slot `slot` of 18/1, its data in consecutive sectors of `track`.
    void add_file(int slot, const std::string& name, uint8_t type, const Bytes& data, int track, int sector = 0) {
        // Rounds up to blocks of 254 data bytes: 254 bytes take one block, 255 take two.
        int blocks = int(data.size() + 253) / 254;
        if (blocks == 0) blocks = 1;
        for (int i = 0; i < blocks; i++) {
            uint8_t* b = block(track, sector + i);
            size_t from = size_t(i) * 254;
            // The inner min keeps the unsigned subtraction from wrapping. For 300 bytes the second
            // block starts at 254 and gets 46.
            size_t n = std::min<size_t>(254, data.size() - std::min(data.size(), from));
            memcpy(b + 2, data.data() + from, n);
            if (i + 1 < blocks) {
                b[0] = uint8_t(track);
                b[1] = uint8_t(sector + i + 1);
            } else {
                // Track 0 marks the last block, and the second byte is the index of its last used
                // byte: 46 data bytes fill 2 to 47, so it is 47.
                b[0] = 0;
                b[1] = uint8_t(n + 1);
            }
            use(track, sector + i);
        }
        uint8_t* e = block(18, 1) + 32 * slot;
        e[2] = type;
        e[3] = uint8_t(track);
        e[4] = uint8_t(sector);
        // The name field is padded with 0xA0 to 16 characters; longer names are cut.
        memset(e + 5, 0xA0, 16);
        memcpy(e + 5, name.data(), std::min<size_t>(16, name.size()));
        e[30] = uint8_t(blocks);
        e[31] = 0;
    }
};

inline TestImage format_image(int tracks = 35, bool error_bytes = false) {
    TestImage im;
    im.tracks = tracks;
    int blocks = TRACK_FIRST_BLOCK[tracks] + SECTORS_PER_TRACK[tracks];
    // The optional error bytes follow the blocks, one for each: 35 tracks have 683 blocks, which
    // makes 174848 bytes without them and 175531 with them.
    im.bytes.assign(size_t(blocks) * 256 + (error_bytes ? size_t(blocks) : 0), 0);
    if (error_bytes) memset(&im.bytes[size_t(blocks) * 256], 1, size_t(blocks));
    uint8_t* bam = im.block(18, 0);
    bam[0] = 18;
    bam[1] = 1;
    bam[2] = 0x41;
    for (int t = 1; t <= 35; t++) {
        uint8_t* e = bam + 4 * t;
        int n = SECTORS_PER_TRACK[t];
        e[0] = uint8_t(n);
        // 21 sectors give the bitmap bytes FF, FF and 1F.
        for (int s = 0; s < n; s++) e[1 + s / 8] |= uint8_t(1 << (s & 7));
    }
    memset(bam + 0x90, 0xA0, 0x1B);
    memcpy(bam + 0x90, "TEST DISK", 9);
    bam[0xA2] = 'A';
    bam[0xA3] = 'B';
    bam[0xA5] = '2';
    bam[0xA6] = 'A';
    // Must follow the loop above, which sets up the counts and bits that use changes.
    im.use(18, 0);
    im.use(18, 1);
    uint8_t* dir = im.block(18, 1);
    dir[0] = 0;
    dir[1] = 0xFF;
    return im;
}

}  // namespace drive_test
using namespace drive_test;

// Each test changes the working directory and the drive's global state, so tests cannot share a
// process at the same time.
class DriveTest : public ::testing::Test {
protected:
    std::string old_dir;
    std::string dir;

    void SetUp() override {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_dir = cwd;
        char templ[] = "/tmp/palomir-drive-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        // The served root is a subdirectory, so files beside it show any escape.
        ASSERT_EQ(mkdir((dir + "/root").c_str(), 0755), 0);
        ASSERT_EQ(chdir((dir + "/root").c_str()), 0);
        // Cleared before the reset, so the drive starts without an image left by an earlier test.
        // The path is heap memory owned by this pointer.
        free(d64_image_path);
        d64_image_path = nullptr;
        // Comes after chdir, because "." is the new root only from then on.
        ASSERT_EQ(cbm_set_served_root("."), 0);
        reset();
    }

    void TearDown() override {
        free(d64_image_path);
        d64_image_path = nullptr;
        cbm_reset();   // closes every channel and unmounts
        // Leaves the directory before it is deleted, and only after the reset has closed the files
        // in it.
        ASSERT_EQ(chdir(old_dir.c_str()), 0);
        remove_tree(dir);
    }

    void reset() {
        cbm_reset();
        bus_error();   // the banner
    }

    // Takes a heap copy, since the old path is always freed. The new image takes effect through
    // the reset, which also closes open channels.
    void mount(const std::string& path) {
        free(d64_image_path);
        d64_image_path = strdup(path.c_str());
        reset();
    }
};
