// Outputs written beside their target and renamed into place when whole.
#include "cli/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Distinguishes the temporary files of one process (batch threads).
std::atomic<unsigned> temp_counter{0};

// The target's directory part ("" for a bare name) and its name.
void split_path(const char* path, size_t* dir_length, const char** name) {
    const char* slash = strrchr(path, '/');
    *dir_length = slash ? size_t(slash - path) + 1 : 0;
    *name = slash ? slash + 1 : path;
}

// The path a symbolic link leads to (heap), or a copy of `path`.
char* resolve_target(const char* path) {
    struct stat st;
    if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        char* real = realpath(path, nullptr);
        if (real) return real;
        // A dangling link: its text names the file to create.
        char link[PATH_MAX];
        ssize_t n = readlink(path, link, sizeof link - 1);
        if (n > 0) {
            link[n] = '\0';
            if (link[0] == '/') return strdup(link);
            size_t dir;
            const char* name;
            split_path(path, &dir, &name);
            char* joined = static_cast<char*>(malloc(dir + size_t(n) + 1));
            if (joined) {
                memcpy(joined, path, dir);
                memcpy(joined + dir, link, size_t(n) + 1);
            }
            return joined;
        }
    }
    return strdup(path);
}

}  // namespace

int atomic_open(AtomicFile* f, const char* path) {
    *f = AtomicFile{nullptr, nullptr, nullptr};
    f->target = resolve_target(path);
    if (!f->target) {
        errno = ENOMEM;
        return -1;
    }
    // A device, a FIFO or a socket is written in place: it cannot be
    // replaced, and nothing of it is left half-written. So is a name under
    // /dev or /proc (-o /dev/stdout): it may stand for a descriptor the
    // shell redirected to a file, which must be written, not replaced.
    struct stat st;
    bool special = !strncmp(path, "/dev/", 5) || !strncmp(path, "/proc/", 6);
    if (special || (stat(f->target, &st) == 0 && !S_ISREG(st.st_mode))) {
        // The program's own standard output or error is written through its
        // descriptor, so a file it was redirected to keeps its offset
        // (and an appending redirection keeps what came before).
        int own = -1;
        if (!strcmp(path, "/dev/stdout") || !strcmp(path, "/dev/fd/1")) own = 1;
        if (!strcmp(path, "/dev/stderr") || !strcmp(path, "/dev/fd/2")) own = 2;
        if (own >= 0) {
            int fd = dup(own);
            f->file = fd < 0 ? nullptr : fdopen(fd, "wb");
            if (!f->file && fd >= 0) close(fd);
        } else {
            f->file = fopen(f->target, "wb");
        }
        if (f->file) return 0;
        int e = errno;
        free(f->target);
        f->target = nullptr;
        errno = e;
        return -1;
    }
    size_t dir;
    const char* name;
    split_path(f->target, &dir, &name);
    size_t room = dir + strlen(name) + 48;
    f->temp_path = static_cast<char*>(malloc(room));
    if (!f->temp_path) {
        free(f->target);
        f->target = nullptr;
        errno = ENOMEM;
        return -1;
    }
    int fd = -1;
    // O_EXCL: a name taken (a file left by a killed run with a recycled
    // pid) moves on to the next number instead of writing into it.
    for (int attempt = 0; attempt < 100 && fd < 0; attempt++) {
        unsigned n = temp_counter.fetch_add(1);
        snprintf(f->temp_path, room, "%.*s.%s.%ld-%u.tmp", int(dir), f->target, name,
                 long(getpid()), n);
        fd = open(f->temp_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == ENAMETOOLONG) {
            // A name near the limit: the temporary file goes without it.
            snprintf(f->temp_path, room, "%.*s.vorn.%ld-%u.tmp", int(dir), f->target,
                     long(getpid()), n);
            fd = open(f->temp_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        }
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        int e = errno;
        free(f->temp_path);
        free(f->target);
        *f = AtomicFile{nullptr, nullptr, nullptr};
        errno = e;
        return -1;
    }
    if (stat(f->target, &st) == 0) fchmod(fd, st.st_mode & 07777);
    f->file = fdopen(fd, "wb");
    if (!f->file) {
        int e = errno;
        close(fd);
        unlink(f->temp_path);
        free(f->temp_path);
        free(f->target);
        *f = AtomicFile{nullptr, nullptr, nullptr};
        errno = e;
        return -1;
    }
    return 0;
}

int atomic_close(AtomicFile* f, bool commit) {
    int error = 0;
    if (f->file) {
        if (commit && fflush(f->file) != 0) error = errno ? errno : EIO;
        if (fclose(f->file) != 0 && commit && !error) error = errno ? errno : EIO;
        f->file = nullptr;
    }
    if (f->temp_path) {
        if (commit && !error && rename(f->temp_path, f->target) != 0) error = errno;
        if (!commit || error) unlink(f->temp_path);
    }
    free(f->temp_path);
    free(f->target);
    *f = AtomicFile{nullptr, nullptr, nullptr};
    if (error) {
        errno = error;
        return -1;
    }
    return 0;
}
