#!/usr/bin/env python3
"""Runs one program for the benchmarks and prints "seconds peak-KiB".

    bench_run.py KEYS PROGRAM [ARG ...]

KEYS (backslash escapes allowed, e.g. 'D\\rQ') is written to the program's
standard input, which is then closed; standard output and error go to
/dev/null. The time is the wall time from fork to reaping. The peak is the
program's own VmHWM from /proc, read at its exit stop: the child is traced
with PTRACE_O_TRACEEXIT only (no system-call tracing, so it runs at full
speed), which halts it after its last instruction but before the kernel
drops its memory, where a zombie's /proc entry no longer shows it.
"""
import ctypes
import os
import signal
import sys
import time

PTRACE_TRACEME = 0
PTRACE_CONT = 7
PTRACE_SETOPTIONS = 0x4200
PTRACE_O_TRACEEXIT = 0x40
PTRACE_EVENT_EXIT = 6

libc = ctypes.CDLL(None, use_errno=True)
libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
libc.ptrace.restype = ctypes.c_long


def vm_hwm(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return -1


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    keys = sys.argv[1].encode().decode("unicode_escape").encode("latin-1")
    argv = sys.argv[2:]
    rfd, wfd = os.pipe()
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        os.close(wfd)
        os.dup2(rfd, 0)
        null = os.open(os.devnull, os.O_WRONLY)
        os.dup2(null, 1)
        os.dup2(null, 2)
        if libc.ptrace(PTRACE_TRACEME, 0, None, None) != 0:
            os._exit(126)
        try:
            os.execvp(argv[0], argv)
        finally:
            os._exit(127)
    os.close(rfd)
    # The child stops with SIGTRAP at its exec.
    _, status = os.waitpid(pid, 0)
    if not os.WIFSTOPPED(status):
        sys.exit("bench_run: the program did not start")
    libc.ptrace(PTRACE_SETOPTIONS, pid, None, ctypes.c_void_p(PTRACE_O_TRACEEXIT))
    libc.ptrace(PTRACE_CONT, pid, None, None)
    try:
        os.write(wfd, keys)
    except BrokenPipeError:
        pass
    os.close(wfd)
    peak = -1
    while True:
        _, status = os.waitpid(pid, 0)
        if os.WIFEXITED(status) or os.WIFSIGNALED(status):
            break
        sig = os.WSTOPSIG(status)
        if sig == signal.SIGTRAP and (status >> 16) == PTRACE_EVENT_EXIT:
            peak = vm_hwm(pid)
            sig = 0
        libc.ptrace(PTRACE_CONT, pid, None, ctypes.c_void_p(sig))
    seconds = time.perf_counter() - start
    print(f"{seconds:.4f} {peak}")


if __name__ == "__main__":
    main()
