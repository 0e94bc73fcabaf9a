// The DOS file services on the host's POSIX file system, with the DOS-isms the drive emulation
// relies on kept in one place: names found case-insensitively, directory listings in a fixed order
// without dot files, DOS attributes from mode bits, regular files only, no silent replacement, and
// a served root that names from the C64 never leave.
#pragma once
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

constexpr int DOS_NAME_MAX = 255;            // bytes of one path component
constexpr int DOS_PATH_MAX = 4096;

// DOS attributes as mode bits: read for everyone; owner and group write unless read-only;
// execute for everyone only for .bat, .com and .exe; others-write never.
constexpr int DOS_MODE_READ = 0444;
constexpr int DOS_MODE_WRITE = 0220;
constexpr int DOS_MODE_PROGRAM = 0111;
constexpr int DOS_MODE_OWNER_WRITE = 0200;

struct DosDirEntry {
    char name[DOS_NAME_MAX + 1];
    int is_directory;
    int mode;          // emulated attribute bits (above)
    int64_t size;
};

int dos_emulated_mode(const char* name, mode_t host_mode);
// Status of a name in the working directory (following links): 0, or -1.
int dos_stat(const char* name, DosDirEntry* entry);
// The working directory's regular files and directories whose status can be read, without "."
// names and without links that lead out of the served root, sorted by name in byte order. Returns the count with *entries malloc'd (free() it),
// -1 when the directory cannot be read, -2 when memory runs out.
int dos_list_directory(DosDirEntry** entries);

// An existing name of the working directory: the exact one, else the first (in byte order) that
// equals it ignoring case. Returns 1 with its spelling in out, else 0 with name copied to out.
int dos_find_name(const char* name, char* out, size_t out_size);
// One path component usable as a file name: not empty, no "/", "\" or NUL, not "." or "..".
bool dos_valid_component(const char* name, size_t length);

// Opens an existing regular file for reading; never blocks on a FIFO or device. -1 on failure,
// errno EISDIR for a directory and EINVAL for anything else that is not a regular file.
// The file counts as one of the program's inputs (below).
int dos_open_read(const char* name);
// The text of such an errno: "not a regular file" for EINVAL, else the system's.
const char* dos_error_text(int error);
// dos_open_read of a name the C64 chose: the file, links resolved, must lie inside the served
// root, else -1 with errno EACCES.
int dos_open_served(const char* name);
// Creates a new file that must not exist (no link is followed). -1 on failure (errno EEXIST).
int dos_create(const char* name);
// Opens an existing regular file for writing without following a link, emptied or appended to.
int dos_open_write(const char* name, bool empty, bool append);
// Opens an existing regular file (a trusted path, links followed) for reading and writing; it
// counts as one of the program's inputs.
int dos_open_update(const char* path);
// The program's inputs: every file dos_open_read or dos_open_update opened (not the C64's own
// files, which dos_open_served opens), each once by device and inode. The count only grows.
size_t dos_input_count();
// The name an input with this device and inode was first opened by, or nullptr.
const char* dos_input_named(dev_t device, ino_t inode);
int64_t dos_file_size(int fd);                           // -1 on failure
long dos_read(int fd, void* buffer, size_t size);        // loops short reads; -1 on failure
long dos_write(int fd, const void* buffer, size_t size); // loops short writes; -1 on failure
int dos_seek(int fd, int64_t offset);                    // 0 or -1
int dos_close(int fd);                                   // 0 or -1
// Removes a file; never a directory. 0 or -1.
int dos_unlink(const char* name);
// A handle on the working directory, so a file can be removed there after a change of directory.
int dos_open_directory();                               // -1 on failure; dos_close() it
// dos_unlink of a name in the directory of such a handle (the working directory when dir < 0).
int dos_unlink_in(int dir, const char* name);
// Renames a file; never replaces an existing one (errno EEXIST). 0 or -1.
int dos_rename(const char* from, const char* to);
// A new hidden file in the working directory for a replacement, put in place by dos_replace only
// once it is complete; its name goes to out. -1 on failure.
int dos_create_replacement(char* out, size_t out_size);
// Puts a complete replacement in the place of name in one step (a link there is itself replaced,
// never the file it names). 0 or -1.
int dos_replace(const char* replacement, const char* name);
// Free bytes of the working directory's file system, 0 when unknown, clamped to 2^53.
uint64_t dos_free_bytes();

// ---- The served root ----
// Makes a directory (resolved) the root; 0, or -1 when it cannot be resolved.
int dos_set_root(const char* dir);
const char* dos_root();     // the served root, resolved; "" before it is set
// Whether a path, resolved through links, lies inside the root (the root itself included).
bool dos_inside_root(const char* path);
// Resolves each component of a relative path case-insensitively against what exists, so
// "GAMES/Disk.D64" finds games/disk.d64. Missing components are kept as given.
void dos_resolve_case(const char* path, char* out, size_t out_size);
