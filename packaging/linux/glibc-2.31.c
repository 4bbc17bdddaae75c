/* Four symbols of glibc newer than 2.31, which the build machine's static C++ runtime
 * (libstdc++.a, libgcc_eh.a: built against Debian 12's glibc 2.36, or 13's 2.41) refers to. The Linux
 * releases link against Debian 11's glibc 2.31 so that they start on any system since; this
 * object, linked into every program of those builds (packaging/linux/bullseye.cmake), gives
 * the runtime what 2.31 lacks. Each definition lives in the program alone: it is not
 * exported, so libraries loaded later still bind to the system's own.
 *
 * Built by packaging/linux/release.sh with the release's compiler and sysroot. */
#define _GNU_SOURCE
#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <fcntl.h>
#include <link.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/random.h>
#include <unistd.h>

/* glibc 2.32: nonzero while the process has one thread, letting libstdc++ skip atomic
 * instructions in shared_ptr and the like. 0 says "maybe several": always the atomic path,
 * which is correct at any thread count. */
char __libc_single_threaded = 0;

/* glibc 2.35: the loaded object holding an address, for libgcc's unwinder, which asks it
 * for the exception tables of every frame it unwinds and has no other way once it was built
 * to use it (a failure here means "no handler": the exception would end the program). The
 * same answer from dl_iterate_phdr (glibc 2.2.4), slower but only walked on a throw.
 *
 * The record's layout on x86-64 and arm64, as glibc 2.35 declares it in <dlfcn.h>. */
struct dl_find_object {
    unsigned long long int dlfo_flags;
    void *dlfo_map_start; /* the object's lowest and highest loaded address */
    void *dlfo_map_end;
    struct link_map *dlfo_link_map;
    void *dlfo_eh_frame; /* its PT_GNU_EH_FRAME segment, or NULL */
    unsigned long long int dlfo_reserved[7];
};
#if !defined(__x86_64__) && !defined(__aarch64__)
#error "struct dl_find_object: the layout above is that of x86-64 and arm64 only"
#endif

struct find_request {
    uintptr_t address;
    struct dl_find_object *result;
    int found;
};

static int find_in_object(struct dl_phdr_info *info, size_t size, void *data) {
    struct find_request *request = data;
    (void)size;
    uintptr_t low = UINTPTR_MAX, high = 0;
    int holds = 0;
    const void *eh_frame = NULL;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) *segment = &info->dlpi_phdr[i];
        const uintptr_t start = info->dlpi_addr + segment->p_vaddr;
        if (segment->p_type == PT_LOAD) {
            const uintptr_t end = start + segment->p_memsz;
            if (request->address >= start && request->address < end) {
                holds = 1;
            }
            if (start < low) {
                low = start;
            }
            if (end > high) {
                high = end;
            }
        } else if (segment->p_type == PT_GNU_EH_FRAME) {
            eh_frame = (const void *)start;
        }
    }
    if (!holds) {
        return 0;
    }
    request->result->dlfo_flags = 0;
    request->result->dlfo_map_start = (void *)low;
    request->result->dlfo_map_end = (void *)high;
    request->result->dlfo_link_map = NULL; /* libgcc does not read it */
    request->result->dlfo_eh_frame = (void *)eh_frame;
    request->found = 1;
    return 1; /* stop the walk */
}

int _dl_find_object(void *address, struct dl_find_object *result) {
    struct find_request request = {(uintptr_t)address, result, 0};
    dl_iterate_phdr(find_in_object, &request);
    return request.found ? 0 : -1;
}

/* glibc 2.36: 32 random bits, for std::random_device. From the kernel's generator
 * (getrandom, Linux 3.17), waiting for it to be seeded; /dev/urandom where the call does
 * not exist. No source at all ends the program, as glibc's own does. */
uint32_t arc4random(void) {
    uint32_t value;
    for (;;) {
        const ssize_t got = getrandom(&value, sizeof value, 0);
        if (got == (ssize_t)sizeof value) {
            return value;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && errno != ENOSYS) {
            abort();
        }
        break;
    }
    const int device = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    size_t have = 0;
    while (device >= 0 && have < sizeof value) {
        const ssize_t got = read(device, (char *)&value + have, sizeof value - have);
        if (got > 0) {
            have += (size_t)got;
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    if (device >= 0) {
        close(device);
    }
    if (have < sizeof value) {
        abort();
    }
    return value;
}

/* glibc 2.38: strtoul as C23 has it, which Debian 13's libstdc++ (built with glibc 2.41's
 * headers) calls. C23 adds one thing: with base 0 or 2, a "0b" or "0B" before binary digits
 * is a prefix, as "0x" is for base 16. The rest is 2.31's strtoul. */
unsigned long __isoc23_strtoul(const char *text, char **end, int base) {
    const char *p = text;
    while (isspace((unsigned char)*p)) {
        ++p;
    }
    const int negative = *p == '-';
    if (*p == '+' || *p == '-') {
        ++p;
    }
    if ((base == 0 || base == 2) && p[0] == '0' && (p[1] == 'b' || p[1] == 'B') &&
        (p[2] == '0' || p[2] == '1')) {
        const int saved = errno;
        errno = 0;
        unsigned long value = strtoul(p + 2, end, 2);
        if (errno == ERANGE) {
            return ULONG_MAX; /* whatever the sign, as strtoul does */
        }
        errno = saved;
        return negative ? -value : value;
    }
    return strtoul(text, end, base);
}
