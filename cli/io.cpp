// Reading documents (files, standard input) and writing rendered output.
#include "cli/io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "render/common/utf8.h"

namespace {

int read_error(const char* path, const char* reason) {
    fprintf(stderr, "vorn: %s: %s\n", path, reason);
    return -1;
}

// Reads all of fd into a heap block; the size hint (a regular file's size)
// saves the growth steps. Returns -1 with errno set, or -2 when the input
// reaches 4 GiB.
int read_fd(int fd, size_t hint, char** out, size_t* out_size) {
    size_t cap = hint + 1 > (size_t(1) << 16) ? hint + 1 : size_t(1) << 16;
    size_t len = 0;
    char* buf = static_cast<char*>(malloc(cap));
    if (!buf) return -1;
    for (;;) {
        if (len == cap) {
            if (cap >= UINT32_MAX) {
                free(buf);
                return -2;
            }
            cap *= 2;
            char* p = static_cast<char*>(realloc(buf, cap));
            if (!p) {
                free(buf);
                errno = ENOMEM;
                return -1;
            }
            buf = p;
        }
        ssize_t n = read(fd, buf + len, cap - len);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            free(buf);
            errno = e;
            return -1;
        }
        len += size_t(n);
    }
    if (len >= UINT32_MAX) {
        free(buf);
        return -2;
    }
    *out = buf;
    *out_size = len;
    return 0;
}

}  // namespace

int read_document(const char* path, Document* doc) {
    bool is_stdin = !path || !strcmp(path, "-");
    const char* shown = is_stdin ? "standard input" : path;
    int fd = is_stdin ? 0 : open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return read_error(shown, strerror(errno));
    struct stat st;
    size_t hint = 0;
    if (fstat(fd, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            if (!is_stdin) close(fd);
            return read_error(shown, "is a directory (give the Markdown files in it)");
        }
        if (S_ISREG(st.st_mode) && st.st_size > 0) hint = size_t(st.st_size);
    }
    char* text = nullptr;
    size_t size = 0;
    int rc = read_fd(fd, hint, &text, &size);
    int e = errno;
    if (!is_stdin) close(fd);
    if (rc == -2) return read_error(shown, "too large (4 GiB or more)");
    if (rc) return read_error(shown, strerror(e));
    uint32_t valid = utf8_valid_prefix(text, uint32_t(size));
    if (valid < size) {
        // Repaired in place from the first invalid byte on: the block grows
        // to the repaired size and no second copy of the text is made.
        uint64_t fixed = valid + utf8_repaired_size(text + valid, uint32_t(size - valid));
        if (fixed >= UINT32_MAX) {
            free(text);
            return read_error(shown, "too large (4 GiB or more)");
        }
        char* grown = static_cast<char*>(realloc(text, fixed));
        if (!grown) {
            free(text);
            return read_error(shown, "out of memory");
        }
        text = grown;
        utf8_repair_in_place(text + valid, uint32_t(size - valid), uint32_t(fixed - valid));
        size = fixed;
    }
    doc->text = text;
    doc->size = uint32_t(size);
    return 0;
}

void sink_write(const char* bytes, uint32_t size, void* userdata) {
    Sink* s = static_cast<Sink*>(userdata);
    if (s->failed || !size) return;
    if (fwrite(bytes, 1, size, s->file) != size) {
        s->failed = errno ? errno : EIO;
        quit_if_pipe_closed(s->failed);
    }
}

void quit_if_pipe_closed(int error) {
    if (error != EPIPE) return;
    restore_sigpipe();
    raise(SIGPIPE);
    _exit(128 + SIGPIPE);  // only if SIGPIPE could not end the program
}

void restore_sigpipe() {
    signal(SIGPIPE, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}
