/* Fault injection for the CLI tests, loaded with LD_PRELOAD: with
   VORN_SHRINK_INPUT set, the first regular file of 64 KiB or more that the
   program reads (read) or maps (mmap) is cut to half its size at that
   moment, as another process truncating it would. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

static int shrunk;

static void shrink(int fd) {
    struct stat st;
    if (shrunk || !getenv("VORN_SHRINK_INPUT") || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size < 65536)
        return;
    shrunk = 1;
    char path[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    int w = open(path, O_WRONLY);
    if (w >= 0) {
        if (ftruncate(w, st.st_size / 2) != 0) perror("shrink_shim: ftruncate");
        close(w);
    }
}

ssize_t read(int fd, void* buf, size_t n) {
    static ssize_t (*real)(int, void*, size_t);
    if (!real) real = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
    shrink(fd);
    return real(fd, buf, n);
}

void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
    static void* (*real)(void*, size_t, int, int, int, off_t);
    if (!real) real = (void* (*)(void*, size_t, int, int, int, off_t))dlsym(RTLD_NEXT, "mmap");
    void* p = real(addr, length, prot, flags, fd, offset);
    if (p != MAP_FAILED && fd >= 0) shrink(fd);
    return p;
}
