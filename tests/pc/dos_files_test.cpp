// The host-file rules of the DOS services: a rename never replaces a file and needs no hard
// links, and the served root holds only itself and what lies below it.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <initializer_list>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "pc/dos_files.h"
#include "program_runner.h"

namespace {

struct DosFiles : ::testing::Test {
    std::string dir = make_temp_dir();
    std::string old_cwd;
    std::string old_root = dos_root();
    void SetUp() override {
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_cwd = cwd;
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(old_cwd.c_str()), 0);
        if (!old_root.empty()) dos_set_root(old_root.c_str());
        remove_tree(dir);
    }
};

// Runs `check` in a child in which the given system calls fail with the given errors, as on a
// file system or kernel without them; the child's status is check's result.
int with_calls_failing(std::initializer_list<std::pair<long, int>> calls, bool (*check)()) {
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<sock_filter> filter = {BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
        for (auto [call, error] : calls) {
            filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, uint32_t(call), 0, 1));
            filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (uint32_t(error) & SECCOMP_RET_DATA)));
        }
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        sock_fprog program = {uint16_t(filter.size()), filter.data()};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            _exit(2);
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// "old" becomes "new"; "taken" is never replaced.
bool renames_without_replacing() {
    if (dos_rename("old", "taken") == 0 || errno != EEXIST) return false;
    if (read_file("taken") != "t" || read_file("old") != "o") return false;
    return dos_rename("old", "new") == 0 && read_file("new") == "o" && !file_exists("old");
}

TEST_F(DosFiles, RenameNeverReplacesAFile) {
    write_file("old", "o");
    write_file("taken", "t");
    ASSERT_EQ(mkdir("folder", 0755), 0);
    EXPECT_TRUE(renames_without_replacing());
    EXPECT_EQ(dos_rename("folder", "moved"), -1);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(dos_rename("none", "other"), -1);
    EXPECT_EQ(errno, ENOENT);
}

// On a file system without hard links the rename is one step; on a kernel without that step it
// falls back to a link and a removal, and still replaces nothing.
TEST_F(DosFiles, RenameNeedsNoHardLinksAndWorksWithoutRenameat2) {
    struct Case {
        const char* what;
        std::initializer_list<std::pair<long, int>> calls;
    };
    const Case cases[] = {
        {"no hard links", {{SYS_link, EPERM}, {SYS_linkat, EPERM}}},
        {"no renameat2", {{SYS_renameat2, ENOSYS}}},
        {"no RENAME_NOREPLACE here", {{SYS_renameat2, EINVAL}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unlink("new");
        write_file("old", "o");
        write_file("taken", "t");
        int status = with_calls_failing(c.calls, renames_without_replacing);
        if (status == 2) GTEST_SKIP() << "no seccomp filter can be set here";
        EXPECT_EQ(status, 0);
    }
}

TEST_F(DosFiles, TheServedRootIsNoPrefixOfASiblingsName) {
    for (const char* d : {"root", "root/inner", "rootsuffix", "root2"}) ASSERT_EQ(mkdir(d, 0755), 0);
    write_file("rootsuffix/file", "x");
    ASSERT_EQ(symlink("../rootsuffix", "root/link"), 0);
    ASSERT_EQ(dos_set_root("root"), 0);
    struct Case {
        const char* path;
        bool inside;
    };
    const Case cases[] = {
        {"root", true}, {"root/inner", true}, {"root/inner/..", true}, {"rootsuffix", false},
        {"rootsuffix/file", false}, {"root2", false}, {"root/link", false}, {"root/link/file", false},
        {".", false},
    };
    for (const Case& c : cases) EXPECT_EQ(dos_inside_root(c.path), c.inside) << c.path;
}

}  // namespace
