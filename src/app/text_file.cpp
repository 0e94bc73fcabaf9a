// The files start-up reads: regular files only, and text read as DOS text mode reads it.
#include <cerrno>
#include <cstring>

#include "app/app.h"
#include "pc/dos_files.h"

FILE* app_open_file(const char* name) {
    int fd = dos_open_read(name);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "rb");
    if (!file) dos_close(fd);
    return file;
}

FILE* app_open_file_or_default(const char* name, const char* default_name, const char* what) {
    FILE* file = app_open_file(name);
    if (file || strcmp(name, default_name) == 0) return file;
    int error = errno;
    file = app_open_file(default_name);
    if (file)
        fprintf(stderr, "%s: Can't open %s '%s': %s; using '%s' instead\n", app_progname, what, name,
                dos_error_text(error), default_name);
    return file;
}

bool app_read_text_line(FILE* file, char* buffer, int size) {
    if (!fgets(buffer, size, file)) return false;
    // Ctrl-Z marks the end of a DOS text file: nothing after it is read.
    if (char* eof = static_cast<char*>(memchr(buffer, 0x1A, strlen(buffer)))) {
        *eof = 0;
        fseek(file, 0, SEEK_END);
        if (buffer[0] == 0) return false;
    }
    size_t n = strlen(buffer);
    if (n >= 2 && buffer[n - 2] == '\r' && buffer[n - 1] == '\n') {
        buffer[n - 2] = '\n';
        buffer[n - 1] = 0;
    } else if (n > 0 && n == size_t(size - 1) && buffer[n - 1] == '\r') {
        // A full piece that ends in the CR of a CR LF: DOS hands over the line end in its place.
        int next = getc(file);
        if (next == '\n') buffer[n - 1] = '\n';
        else if (next != EOF) ungetc(next, file);
    }
    return true;
}
