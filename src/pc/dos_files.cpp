// DOS file services on POSIX files: see dos_files.h for the rules each call keeps.
#include "pc/dos_files.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// Serves files with DOS habits on a case-sensitive POSIX file system: names match in any case,
// modes are derived from the file name, and only regular files can be opened for reading or
// writing. Most calls work relative to the process's working directory and report failure as a
// negative result, usually with errno set. Descriptors pass through one check that closes and
// refuses what is not a regular file. The root path set at the start is the one piece of shared
// state; listing and serving compare resolved paths against it.
constexpr uint64_t DOS_FREE_BYTES_LIMIT = uint64_t(1) << 53;

// Fully resolved root path without links. It is empty until dos_set_root succeeds, and while empty
// no path counts as inside.
static char dos_root_path[DOS_PATH_MAX];
static bool dos_under_root(const char* resolved);

// Judges by the text after the last dot, so "SETUP.EXE" is a program and "setup.exe.txt" is not.
static bool dos_is_program(const char* name) {
    const char* dot = strrchr(name, '.');
    if (!dot) return false;
    return strcasecmp(dot, ".bat") == 0 || strcasecmp(dot, ".com") == 0 || strcasecmp(dot, ".exe") == 0;
}

// The host's execute bits play no part: RUN.BAT with host mode 0644 gives read, write and program.
// Only the owner's write bit decides the write flag.
int dos_emulated_mode(const char* name, mode_t host_mode) {
    int mode = DOS_MODE_READ;
    if (host_mode & S_IWUSR) mode |= DOS_MODE_WRITE;
    if (dos_is_program(name)) mode |= DOS_MODE_PROGRAM;
    return mode;
}

// Directories report size 0. Anything but a file or directory fails with EINVAL, the value
// dos_error_text words as "not a regular file".
static int dos_fill_entry(const char* name, const struct stat* st, DosDirEntry* entry) {
    if (!S_ISREG(st->st_mode) && !S_ISDIR(st->st_mode)) {
        errno = EINVAL;
        return -1;
    }
    snprintf(entry->name, sizeof entry->name, "%s", name);
    entry->is_directory = S_ISDIR(st->st_mode) ? 1 : 0;
    entry->mode = dos_emulated_mode(name, st->st_mode);
    entry->size = S_ISREG(st->st_mode) ? int64_t(st->st_size) : 0;
    return 0;
}

int dos_stat(const char* name, DosDirEntry* entry) {
    struct stat st;
    if (stat(name, &st) != 0) return -1;
    return dos_fill_entry(name, &st, entry);
}

static int dos_compare_entries(const void* a, const void* b) {
    return strcmp(static_cast<const DosDirEntry*>(a)->name, static_cast<const DosDirEntry*>(b)->name);
}

// Returns the number of entries, -1 when the directory cannot be opened, or -2 when memory runs
// out. The array comes from realloc and passes to the caller; an empty directory gives 0 and a
// null pointer.
int dos_list_directory(DosDirEntry** entries) {
    *entries = nullptr;
    DIR* dir = opendir(".");
    if (!dir) return -1;
    int count = 0, capacity = 0;
    DosDirEntry* list = nullptr;
    while (struct dirent* d = readdir(dir)) {
        // Besides "." and "..", this hides the dot-named temporary files of
        // dos_create_replacement.
        if (d->d_name[0] == '.') continue;
        if (strlen(d->d_name) > size_t(DOS_NAME_MAX)) continue;
        DosDirEntry entry;
        // A dangling link, a FIFO or a file that has just vanished is left out and does not fail
        // the whole listing.
        if (dos_stat(d->d_name, &entry) != 0) continue;
        // A link is listed only when what it names lies inside the served root.
        struct stat link;
        if (lstat(d->d_name, &link) != 0 || (S_ISLNK(link.st_mode) && !dos_inside_root(d->d_name))) continue;
        if (count == capacity) {
            capacity = capacity ? capacity * 2 : 32;
            DosDirEntry* grown = static_cast<DosDirEntry*>(realloc(list, size_t(capacity) * sizeof *list));
            if (!grown) {
                free(list);
                closedir(dir);
                return -2;
            }
            list = grown;
        }
        list[count++] = entry;
    }
    closedir(dir);
    if (count) qsort(list, size_t(count), sizeof *list, dos_compare_entries);
    *entries = list;
    return count;
}

// Looks a name up ignoring case in one directory; the first match in byte order wins.
static int dos_find_in(const char* dir_path, const char* name, char* out, size_t out_size) {
    DIR* dir = opendir(dir_path);
    if (!dir) return 0;
    char best[DOS_NAME_MAX + 1] = "";
    while (struct dirent* d = readdir(dir)) {
        if (strcasecmp(d->d_name, name) != 0) continue;
        // The order readdir returns does not matter: with both "Readme" and "README" present,
        // "README" wins because 'E' sorts before 'e'.
        if (best[0] == 0 || strcmp(d->d_name, best) < 0) snprintf(best, sizeof best, "%s", d->d_name);
    }
    closedir(dir);
    if (best[0] == 0) return 0;
    snprintf(out, out_size, "%s", best);
    return 1;
}

// An exact spelling wins over a match in another case. The output is filled either way: on 0 it
// holds the name as asked for, ready for creating a file.
int dos_find_name(const char* name, char* out, size_t out_size) {
    struct stat st;
    if (lstat(name, &st) == 0) {
        snprintf(out, out_size, "%s", name);
        return 1;
    }
    if (dos_find_in(".", name, out, out_size)) return 1;
    snprintf(out, out_size, "%s", name);
    return 0;
}

// The length is passed separately, so a piece of a longer path can be tested in place. Both slash
// styles are refused.
bool dos_valid_component(const char* name, size_t length) {
    if (length == 0 || length > size_t(DOS_NAME_MAX)) return false;
    for (size_t i = 0; i < length; i++) {
        if (name[i] == 0 || name[i] == '/' || name[i] == '\\') return false;
    }
    if (length == 1 && name[0] == '.') return false;
    if (length == 2 && name[0] == '.' && name[1] == '.') return false;
    return true;
}

// Regular files only: a FIFO or device opened without blocking is refused at once.
static int dos_keep_regular(int fd) {
    struct stat st;
    if (fd < 0) return -1;
    // The error is kept in a variable because close may overwrite errno.
    int error = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : S_ISREG(st.st_mode) ? 0 : EINVAL;
    if (error) {
        close(fd);
        errno = error;
        return -1;
    }
    // Non-blocking mode was needed only so that open could not hang on a FIFO; callers get an
    // ordinary blocking descriptor.
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

const char* dos_error_text(int error) {
    return error == EINVAL ? "not a regular file" : strerror(error);
}

int dos_open_read(const char* name) {
    return dos_keep_regular(open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
}

int dos_open_served(const char* name) {
    int fd = dos_open_read(name);
    if (fd < 0) return -1;
    // The file actually opened decides, so a link changed after a check cannot lead elsewhere.
    char proc_path[64], opened[PATH_MAX];
    snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(proc_path, opened, sizeof opened - 1);
    bool inside;
    if (n > 0) {
        // readlink writes no terminator, which is why one byte of the buffer was held back.
        opened[n] = 0;
        inside = dos_under_root(opened);
    } else {
        inside = dos_inside_root(name);   // no /proc: the name as it resolves now
    }
    if (!inside) {
        close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

// O_EXCL makes an existing name, even a dangling link, fail with EEXIST; dos_create_replacement
// relies on this to try the next name.
int dos_create(const char* name) {
    return open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

int dos_open_write(const char* name, bool empty, bool append) {
    int fd = dos_keep_regular(open(name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (append ? O_APPEND : 0)));
    // Emptying waits until the descriptor has passed the regular-file check.
    if (fd >= 0 && empty && ftruncate(fd, 0) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int dos_open_update(const char* path) {
    return dos_keep_regular(open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC));
}

int64_t dos_file_size(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return -1;
    return int64_t(st.st_size);
}

// A result shorter than size means end of file, since partial reads and interrupted calls are
// continued.
long dos_read(int fd, void* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = read(fd, static_cast<char*>(buffer) + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += size_t(n);
    }
    return long(done);
}

long dos_write(int fd, const void* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, static_cast<const char*>(buffer) + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure, otherwise the loop could spin forever. Success
        // therefore means the whole buffer was written.
        if (n <= 0) return -1;
        done += size_t(n);
    }
    return long(done);
}

int dos_seek(int fd, int64_t offset) {
    return lseek(fd, off_t(offset), SEEK_SET) == off_t(offset) ? 0 : -1;
}

int dos_close(int fd) {
    return close(fd) == 0 ? 0 : -1;
}

int dos_unlink(const char* name) {
    return dos_unlink_in(-1, name);
}

int dos_open_directory() {
    return open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// A negative dir means the working directory. The link itself is examined and removed, so a link
// to a directory can be deleted while a directory gives EISDIR.
int dos_unlink_in(int dir, const char* name) {
    if (dir < 0) dir = AT_FDCWD;
    struct stat st;
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    return unlinkat(dir, name, 0) == 0 ? 0 : -1;
}

int dos_rename(const char* from, const char* to) {
    struct stat st;
    if (lstat(from, &st) != 0) return -1;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    // A hard link fails when the target exists, so nothing is ever replaced.
    if (link(from, to) != 0) return -1;
    // If the old name cannot be removed, the new one is withdrawn so the file does not keep two
    // names.
    if (unlink(from) != 0) {
        unlink(to);
        return -1;
    }
    return 0;
}

// Leaves the chosen name in out for dos_replace. Only EEXIST leads to another attempt; any other
// error ends the search at once.
int dos_create_replacement(char* out, size_t out_size) {
    constexpr int ATTEMPTS = 100;
    for (int n = 0; n < ATTEMPTS; n++) {
        snprintf(out, out_size, ".palomir-%ld-%d.new", long(getpid()), n);
        int fd = dos_create(out);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

int dos_replace(const char* replacement, const char* name) {
    return rename(replacement, name) == 0 ? 0 : -1;
}

uint64_t dos_free_bytes() {
    struct statvfs fs;
    if (statvfs(".", &fs) != 0) return 0;
    uint64_t unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
    uint64_t blocks = fs.f_bavail;
    // Dividing the limit avoids overflow in the product: with 4096-byte units, more than 2^41
    // blocks gives the limit.
    if (unit && blocks > DOS_FREE_BYTES_LIMIT / unit) return DOS_FREE_BYTES_LIMIT;
    return blocks * unit;
}

// The directory must exist, as realpath resolves it; on failure the earlier root stays in force.
int dos_set_root(const char* dir) {
    char resolved[PATH_MAX];
    if (!realpath(dir, resolved) || strlen(resolved) >= sizeof dos_root_path) return -1;
    snprintf(dos_root_path, sizeof dos_root_path, "%s", resolved);
    return 0;
}

// Whether a resolved absolute path is the root or lies below it.
static bool dos_under_root(const char* resolved) {
    size_t n = strlen(dos_root_path);
    if (n == 0) return false;
    if (n == 1) return true;   // the root is "/"
    // The character after the prefix must end a component: with root "/srv/game", "/srv/games"
    // matches nine characters but continues with 's' and is refused.
    return strncmp(resolved, dos_root_path, n) == 0 && (resolved[n] == 0 || resolved[n] == '/');
}

// A path that does not exist cannot be resolved and counts as outside.
bool dos_inside_root(const char* path) {
    char resolved[PATH_MAX];
    return realpath(path, resolved) && dos_under_root(resolved);
}

// Rebuilds the path one component at a time, searching each in the directory found so far:
// "data/MAP.DAT" becomes "Data/map.dat" if those are the names on disk. Components without a match
// stay as given, so a path to a new file still comes through.
void dos_resolve_case(const char* path, char* out, size_t out_size) {
    if (out_size == 0) return;
    out[0] = 0;
    size_t used = 0;
    const char* p = path;
    while (*p) {
        const char* slash = strchr(p, '/');
        size_t length = slash ? size_t(slash - p) : strlen(p);
        char component[DOS_NAME_MAX + 1];
        if (length > size_t(DOS_NAME_MAX)) length = DOS_NAME_MAX;
        memcpy(component, p, length);
        component[length] = 0;
        char found[DOS_NAME_MAX + 1];
        const char* use = component;
        if (length && strcmp(component, ".") != 0 && strcmp(component, "..") != 0) {
            char prefix[DOS_PATH_MAX];
            snprintf(prefix, sizeof prefix, "%s", used ? out : ".");
            char probe[DOS_PATH_MAX + DOS_NAME_MAX + 2];
            snprintf(probe, sizeof probe, "%s/%s", prefix, component);
            struct stat st;
            if (lstat(probe, &st) != 0 && dos_find_in(prefix, component, found, sizeof found)) use = found;
        }
        int n = snprintf(out + used, out_size - used, "%s%s", used ? "/" : "", use);
        // When out is full the walk stops, leaving a cut but terminated path.
        if (n < 0 || size_t(n) >= out_size - used) return;
        used += size_t(n);
        if (!slash) break;
        p = slash + 1;
    }
}
