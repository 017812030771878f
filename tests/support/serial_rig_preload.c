/* Lets a pseudo-terminal pass for a serial port: it has no modem lines, so
 * the modem-line ioctls fail with ENOTTY or EINVAL. They are answered with
 * success here (the lines read back as last set), every other call is the
 * real one. Preloaded into test processes by serial_rig_launch.sh.
 *
 * Two switches a test may set: quillon_rig_quiet_hangup makes a hung-up line
 * answer "nothing waiting" instead of EIO, as some USB serial drivers do;
 * quillon_rig_refused_speed makes line settings with that output speed fail. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <termios.h>

static int modemLines = TIOCM_DTR | TIOCM_RTS;

volatile int quillon_rig_quiet_hangup = 0;
volatile unsigned quillon_rig_refused_speed = 0;

int tcsetattr(int fd, int action, const struct termios* line) {
    static int (*real)(int, int, const struct termios*) = 0;
    if (!real) {
        real = (int (*)(int, int, const struct termios*))dlsym(RTLD_NEXT, "tcsetattr");
    }
    if (quillon_rig_refused_speed && line && cfgetospeed(line) == quillon_rig_refused_speed) {
        errno = EINVAL;
        return -1;
    }
    return real(fd, action, line);
}

int ioctl(int fd, unsigned long request, ...) {
    static int (*real)(int, unsigned long, ...) = 0;
    va_list args;
    void* arg;
    int result;
    if (!real) {
        real = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    }
    va_start(args, request);
    arg = va_arg(args, void*);
    va_end(args);
    result = real(fd, request, arg);
    if (result != 0 && errno == EIO && request == TIOCINQ && quillon_rig_quiet_hangup && arg) {
        *(int*)arg = 0;
        return 0;
    }
    if (result == 0 || (errno != ENOTTY && errno != EINVAL) || !arg) {
        return result;
    }
    switch (request) {
        case TIOCMGET:
            *(int*)arg = modemLines;
            return 0;
        case TIOCMSET:
            modemLines = *(const int*)arg;
            return 0;
        case TIOCMBIS:
            modemLines |= *(const int*)arg;
            return 0;
        case TIOCMBIC:
            modemLines &= ~*(const int*)arg;
            return 0;
        default:
            return result;
    }
}
