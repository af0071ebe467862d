// Preloaded into a test run (LD_PRELOAD) to show a test that leans on timing: chosen calls
// sleep before they run.
//
//   VOZOR_SLOW_FSYNC_MS        every fsync and fdatasync off the main thread
//   VOZOR_SLOW_TLS_CONNECT_MS  every client's TLS handshake, once as it begins (SSL_connect)
//
// With VOZOR_SLOW_FSYNC_MS set, a process whose exit() (or return from main) runs its exit
// handlers while a thread is still inside a slowed fsync says so on stderr and ends with
// status 86, so that a write left running at exit fails the run instead of passing by luck.
// The check is an atexit handler, registered at the first slowed fsync: quick_exit() and
// _exit() skip it, as the program's own end (a quick_exit) does.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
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

static int slowed_sync(int fd, const char* name) {
    static atomic_int registered;
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, name);
    const int ms = wanted_ms("VOZOR_SLOW_FSYNC_MS");
    if (ms <= 0 || gettid() == getpid()) {
        return real(fd);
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
    return result;
}

int fsync(int fd) { return slowed_sync(fd, "fsync"); }
int fdatasync(int fd) { return slowed_sync(fd, "fdatasync"); }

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
