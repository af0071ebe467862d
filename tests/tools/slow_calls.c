// Preloaded into a test run (LD_PRELOAD) to show a test that leans on timing: chosen calls
// sleep before they run. It can also write down the calls that make a file durable.
//
//   VOZOR_SLOW_FSYNC_MS        every fsync and fdatasync off the main thread
//   VOZOR_SLOW_TLS_CONNECT_MS  every client's TLS handshake, once as it begins (SSL_connect)
//   VOZOR_CALL_LOG             a file that gets a line for every write that wrote, fsync,
//                              fdatasync and rename that succeeded, as it returns: "write PATH",
//                              "fsync PATH", "fdatasync PATH" (each the descriptor's path, from
//                              /proc/self/fd), "rename FROM TO"
//
// With VOZOR_SLOW_FSYNC_MS set, a process whose exit() (or return from main) runs its exit
// handlers while a thread is still inside a slowed fsync says so on stderr and ends with
// status 86, so that a write left running at exit fails the run instead of passing by luck.
// The check is an atexit handler, registered at the first slowed fsync: quick_exit() and
// _exit() skip it, as the program's own end (a quick_exit) does.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static int wanted_ms(const char* name) {
    const char* value = getenv(name);
    return value != NULL ? atoi(value) : 0;
}

static void sleep_ms(int ms) {
    struct timespec left = {ms / 1000, (long)(ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0) {
    }
}

static atomic_int inside_fsync;

static void report_at_exit(void) {
    const int inside = atomic_load(&inside_fsync);
    if (inside > 0) {
        fprintf(stderr, "slow_calls: %d thread(s) inside fsync at exit\n", inside);
        _exit(86);
    }
}

// The file VOZOR_CALL_LOG names, or NULL.
static const char* call_log(void) {
    const char* log = getenv("VOZOR_CALL_LOG");
    return log != NULL && *log != '\0' ? log : NULL;
}

// Adds "CALL FIRST[ SECOND]" to the call log, in one write.
static void log_call(const char* call, const char* first, const char* second) {
    const char* log = call_log();
    if (log == NULL) {
        return;
    }
    char line[2 * PATH_MAX + 32];
    const int length = snprintf(line, sizeof line, "%s %s%s%s\n", call, first,
                                second != NULL ? " " : "", second != NULL ? second : "");
    const int kept_errno = errno;
    const int out = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (out >= 0) {
        if (length > 0 && (size_t)length < sizeof line) {
            // Past this library's own write, which would record this one.
            (void)!syscall(SYS_write, out, line, (size_t)length);
        }
        close(out);
    }
    errno = kept_errno;
}

// Adds "CALL PATH" for the descriptor `fd`.
static void log_fd_call(const char* call, int fd) {
    if (call_log() == NULL) {
        return;
    }
    char link[64];
    char path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length < 0) {
        strcpy(path, "?");
    } else {
        path[length] = '\0';
    }
    log_call(call, path, NULL);
}

static void log_sync(const char* call, int fd, int result) {
    if (result == 0) {
        log_fd_call(call, fd);
    }
}

static int slowed_sync(int fd, const char* name) {
    static atomic_int registered;
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, name);
    const int ms = wanted_ms("VOZOR_SLOW_FSYNC_MS");
    if (ms <= 0 || gettid() == getpid()) {
        const int result = real(fd);
        log_sync(name, fd, result);
        return result;
    }
    // Registered late, so it runs early among the exit handlers: before those of the
    // libraries that a write still running would call into.
    if (atomic_exchange(&registered, 1) == 0) {
        atexit(report_at_exit);
    }
    atomic_fetch_add(&inside_fsync, 1);
    sleep_ms(ms);
    const int result = real(fd);
    atomic_fetch_sub(&inside_fsync, 1);
    log_sync(name, fd, result);
    return result;
}

int fsync(int fd) { return slowed_sync(fd, "fsync"); }
int fdatasync(int fd) { return slowed_sync(fd, "fdatasync"); }

ssize_t write(int fd, const void* bytes, size_t size) {
    // Looked up once: every write of the process comes here.
    static ssize_t (*_Atomic real)(int, const void*, size_t);
    if (real == NULL) {
        real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    }
    const ssize_t result = real(fd, bytes, size);
    if (result > 0) {
        const int kept_errno = errno;
        log_fd_call("write", fd);
        errno = kept_errno;
    }
    return result;
}

int rename(const char* from, const char* to) {
    int (*real)(const char*, const char*) =
        (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    const int result = real(from, to);
    if (result == 0) {
        log_call("rename", from, to);
    }
    return result;
}

typedef struct ssl_st SSL;

// The libssl function `name`. Where libssl came with a library opened with RTLD_LOCAL (the
// client opens libcurl so), it is outside the scope that RTLD_NEXT searches.
static void* libssl_function(const char* name) {
    void* found = dlsym(RTLD_NEXT, name);
    if (found == NULL) {
        void* libssl = dlopen("libssl.so.3", RTLD_LAZY | RTLD_NOLOAD);
        if (libssl != NULL) {
            found = dlsym(libssl, name);
            dlclose(libssl);
        }
    }
    return found;
}

// A non-blocking handshake calls SSL_connect until it is done; only its first call, before
// the handshake has begun, sleeps.
int SSL_connect(SSL* ssl) {
    int (*real)(SSL*) = (int (*)(SSL*))libssl_function("SSL_connect");
    int (*before)(const SSL*) = (int (*)(const SSL*))libssl_function("SSL_in_before");
    const int ms = wanted_ms("VOZOR_SLOW_TLS_CONNECT_MS");
    if (ms > 0 && before != NULL && before(ssl)) {
        sleep_ms(ms);
    }
    return real(ssl);
}
