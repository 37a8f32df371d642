#include "sandbox.h"

#include <seccomp.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <string>

namespace korvel::extraction {

// seccomp (libseccomp) rather than bubblewrap: it needs no setuid helper and no user namespaces,
// which containers and hardened kernels often turn off, and it cannot be left out by how the
// worker is started, because the worker installs it on itself before it reads any request. A
// filter sees numbers, not paths, so it cannot tell a temporary folder from any other; the
// worker needs none (files come and go through its socket, in memory), so every write to the
// file system is refused instead. The filter is a list of refusals over a permissive default:
// Tesseract, poppler, cairo and qpdf make many ordinary system calls, and a list of the allowed
// ones would break with each of their updates.
void enter_sandbox() {
    const std::unique_ptr<void, decltype(&seccomp_release)> filter(seccomp_init(SCMP_ACT_ALLOW),
                                                                   &seccomp_release);
    if (!filter) {
        throw std::runtime_error("cannot prepare the worker's sandbox");
    }
    scmp_filter_ctx ctx = filter.get();
    const auto refused = SCMP_ACT_ERRNO(EACCES);
    int failed = 0;
    const auto refuse = [&](int call) { failed |= seccomp_rule_add(ctx, refused, call, 0); };
    // The filter applies to every thread at once (OpenMP may have started some already).
    failed |= seccomp_attr_set(ctx, SCMP_FLTATR_CTL_TSYNC, 1);

    // No network: no new socket of any family (the worker's own socket was given to it open),
    // and no io_uring, whose operations would pass beside the filter.
    for (const int call : {SCMP_SYS(socket), SCMP_SYS(connect), SCMP_SYS(bind), SCMP_SYS(listen),
                           SCMP_SYS(accept), SCMP_SYS(accept4), SCMP_SYS(io_uring_setup),
                           SCMP_SYS(io_uring_enter), SCMP_SYS(io_uring_register)}) {
        refuse(call);
    }

    // No writing: an open that asks for writing, creating or truncating is refused; the flags
    // are the second argument of open and the third of openat. openat2 hides its flags behind
    // a pointer, so it is answered as unknown and the C library falls back to openat.
    const struct {
        int call;
        unsigned argument;
    } opens[] = {{SCMP_SYS(open), 1}, {SCMP_SYS(openat), 2}};
    const struct {
        scmp_datum_t mask;
        scmp_datum_t value;
    } writing[] = {{O_ACCMODE, O_WRONLY},
                   {O_ACCMODE, O_RDWR},
                   {O_CREAT, O_CREAT},
                   {O_TRUNC, O_TRUNC},
                   {O_APPEND, O_APPEND}};
    for (const auto& open : opens) {
        for (const auto& flags : writing) {
            failed |= seccomp_rule_add(
                ctx, refused, open.call, 1,
                scmp_arg_cmp{open.argument, SCMP_CMP_MASKED_EQ, flags.mask, flags.value});
        }
    }
    failed |= seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(openat2), 0);
    for (const int call :
         {SCMP_SYS(creat),     SCMP_SYS(mkdir),       SCMP_SYS(mkdirat),
          SCMP_SYS(mknod),     SCMP_SYS(mknodat),     SCMP_SYS(unlink),
          SCMP_SYS(unlinkat),  SCMP_SYS(rmdir),       SCMP_SYS(rename),
          SCMP_SYS(renameat),  SCMP_SYS(renameat2),   SCMP_SYS(link),
          SCMP_SYS(linkat),    SCMP_SYS(symlink),     SCMP_SYS(symlinkat),
          SCMP_SYS(truncate),  SCMP_SYS(chmod),       SCMP_SYS(fchmodat),
          SCMP_SYS(chown),     SCMP_SYS(lchown),      SCMP_SYS(fchownat),
          SCMP_SYS(utimes),    SCMP_SYS(utimensat),   SCMP_SYS(setxattr),
          SCMP_SYS(lsetxattr), SCMP_SYS(removexattr), SCMP_SYS(lremovexattr),
          SCMP_SYS(mount),     SCMP_SYS(ptrace),      SCMP_SYS(process_vm_writev)}) {
        refuse(call);
    }
    if (failed != 0 || seccomp_load(ctx) != 0) {
        throw std::runtime_error("cannot enter the worker's sandbox");
    }
}

} // namespace korvel::extraction
