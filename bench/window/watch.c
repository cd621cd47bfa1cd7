/* Starts a windowed program on the X display and measures what a player sees and what the
 * machine pays: the time from process start to the first painted frame of its page on the
 * screen, and, once it has settled, the proportional memory (PSS) of the program with every
 * process it started (WebKit's web and network processes).
 *
 * Usage: tw-window-watch [--settle SECONDS] [--shot FILE.ppm] -- PROGRAM [ARGS...]
 * Prints one line: "first_frame_ms=N cpu_ms=N pss_kib=N processes=N", then ends the program;
 * cpu_ms is the CPU time the program and its processes had used by the first painted frame,
 * which other work on a busy machine disturbs less than the wall-clock time.
 *
 * A frame counts as painted once the screen shows more than 20 colours: an empty screen, a
 * window in one flat colour (white, or the launcher's background) and a blank view show a
 * handful, a page with its text and pictures hundreds. The same test serves both programs. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define MAX_PROCS 4096

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void sleep_ms(double ms) {
    struct timespec t = {(time_t)(ms / 1000), (long)((ms - (time_t)(ms / 1000) * 1000) * 1e6)};
    nanosleep(&t, NULL);
}

/* Distinct colours of the screen, counted on every second pixel and up to `limit`. */
static int colours(XImage *img, int limit) {
    unsigned long seen[64];
    int n = 0;
    for (int y = 0; y < img->height; y += 2)
        for (int x = 0; x < img->width; x += 2) {
            unsigned long p = XGetPixel(img, x, y) & 0xffffff;
            int i = 0;
            while (i < n && seen[i] != p) i++;
            if (i == n) {
                seen[n++] = p;
                if (n >= limit) return n;
            }
        }
    return n;
}

static void write_ppm(XImage *img, const char *path) {
    FILE *f = fopen(path, "wb");
    if (!f) return;
    fprintf(f, "P6\n%d %d\n255\n", img->width, img->height);
    for (int y = 0; y < img->height; y++)
        for (int x = 0; x < img->width; x++) {
            unsigned long p = XGetPixel(img, x, y);
            unsigned char rgb[3] = {(p >> 16) & 255, (p >> 8) & 255, p & 255};
            fwrite(rgb, 1, 3, f);
        }
    fclose(f);
}

/* The parent of each process, from /proc/PID/stat (the name in parentheses may hold spaces). */
static pid_t parent_of(pid_t pid) {
    char path[64], buf[512];
    snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE *f = fopen(path, "r");
    if (!f) return -1;
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = 0;
    char *close = strrchr(buf, ')');
    int ppid = -1;
    if (!close || sscanf(close + 1, " %*c %d", &ppid) != 1) return -1;
    return ppid;
}

/* The program and all its descendants. */
static int family(pid_t root, pid_t *out) {
    pid_t pids[MAX_PROCS], parents[MAX_PROCS];
    int all = 0;
    DIR *d = opendir("/proc");
    struct dirent *e;
    while (d && (e = readdir(d)) && all < MAX_PROCS) {
        pid_t pid = (pid_t)atoi(e->d_name);
        if (pid <= 0) continue;
        pids[all] = pid;
        parents[all++] = parent_of(pid);
    }
    if (d) closedir(d);
    int n = 0;
    out[n++] = root;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < all; j++)
            if (parents[j] == out[i] && n < MAX_PROCS) out[n++] = pids[j];
    return n;
}

/* CPU time used so far (user and system), in milliseconds. */
static double cpu_ms(pid_t pid) {
    char path[64], buf[1024];
    snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE *f = fopen(path, "r");
    if (!f) return 0;
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = 0;
    char *close = strrchr(buf, ')');
    unsigned long utime = 0, stime = 0;
    if (!close || sscanf(close + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2) return 0;
    return (utime + stime) * 1000.0 / sysconf(_SC_CLK_TCK);
}

static long pss_kib(pid_t pid) {
    char path[64], line[256];
    snprintf(path, sizeof path, "/proc/%d/smaps_rollup", pid);
    FILE *f = fopen(path, "r");
    if (!f) return 0;
    long kib = 0;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "Pss: %ld kB", &kib) == 1) break;
    fclose(f);
    return kib;
}

static int usage(void) {
    fprintf(stderr, "usage: tw-window-watch [--settle SECONDS] [--shot FILE.ppm] -- PROGRAM [ARGS...]\n");
    return 2;
}

int main(int argc, char **argv) {
    double settle = 5;
    const char *shot = NULL;
    int i = 1;
    for (; i < argc; i++) {
        if (strcmp(argv[i], "--") == 0) {
            i++;
            break;
        } else if (strcmp(argv[i], "--settle") == 0 && i + 1 < argc) {
            settle = atof(argv[++i]);
        } else if (strcmp(argv[i], "--shot") == 0 && i + 1 < argc) {
            shot = argv[++i];
        } else {
            return usage();
        }
    }
    if (i >= argc) return usage();

    Display *dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "tw-window-watch: no X display\n");
        return 1;
    }
    Window root = DefaultRootWindow(dpy);
    int width = DisplayWidth(dpy, DefaultScreen(dpy)), height = DisplayHeight(dpy, DefaultScreen(dpy));

    double start = now_ms();
    pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
        setpgid(0, 0);
        execvp(argv[i], argv + i);
        _exit(127);
    }
    setpgid(child, child);

    double painted = -1, cpu = 0;
    while (now_ms() - start < 60000) {
        int status;
        if (waitpid(child, &status, WNOHANG) == child) {
            fprintf(stderr, "tw-window-watch: %s ended before it painted\n", argv[i]);
            return 1;
        }
        XImage *img = XGetImage(dpy, root, 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
        int n = img ? colours(img, 21) : 0;
        if (img) XDestroyImage(img);
        if (n > 20) {
            painted = now_ms() - start;
            pid_t pids[MAX_PROCS];
            int count = family(child, pids);
            for (int k = 0; k < count; k++) cpu += cpu_ms(pids[k]);
            break;
        }
        sleep_ms(5);
    }
    int status = 0;
    if (painted < 0) {
        fprintf(stderr, "tw-window-watch: nothing painted within 60 s\n");
        status = 1;
    } else {
        sleep_ms(settle * 1000);
        pid_t pids[MAX_PROCS];
        int n = family(child, pids);
        long total = 0;
        for (int k = 0; k < n; k++) total += pss_kib(pids[k]);
        if (shot) {
            XImage *img = XGetImage(dpy, root, 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
            if (img) {
                write_ppm(img, shot);
                XDestroyImage(img);
            }
        }
        printf("first_frame_ms=%.0f cpu_ms=%.0f pss_kib=%ld processes=%d\n", painted, cpu, total, n);
        fflush(stdout);
    }

    /* End the whole family and wait until the program is gone, so the next run starts clean. */
    pid_t pids[MAX_PROCS];
    int n = family(child, pids);
    for (int k = n - 1; k >= 0; k--) kill(pids[k], SIGTERM);
    kill(-child, SIGTERM);
    for (double end = now_ms() + 5000; now_ms() < end;) {
        if (waitpid(child, NULL, WNOHANG) == child) break;
        sleep_ms(20);
    }
    n = family(child, pids);
    for (int k = 0; k < n; k++) kill(pids[k], SIGKILL);
    kill(-child, SIGKILL);
    waitpid(child, NULL, 0);
    XCloseDisplay(dpy);
    return status;
}
