#!/usr/bin/env python3
"""Counts the system calls of a traced run that touch one directory tree.

  strace -f -y -o TRACE COMMAND ...
  scripts/strace_tally.py TRACE DIR [--only SUBDIR] [-v]

prints "<total> <call>=<count> ..." (-v: every counted line first). A
call counts when it names a path inside DIR (a relative path is taken
from DIR: the door and its tools run in the BBS directory), works on a
descriptor that strace -y shows open on such a path, or asks for the
current directory. With --only, only paths inside DIR/SUBDIR count (the
message bases, MSGS, without the node's work files).
These are the calls that cross to the server when DIR is on a network
file system; the program's own start (libraries, /etc/localtime) and its
standard handles are left out.
"""
import collections
import os
import re
import sys

LINE = re.compile(r'^(?:\d+\s+)?([a-z_0-9]+)\((.*)$')
QUOTED = re.compile(r'"((?:[^"\\]|\\.)*)"')
FD_PATH = re.compile(r'<([^<>]*)>')


def inside(path, root, cwd):
    if path in ('', '.') or path.startswith('\\'):
        return False
    if not path.startswith('/'):
        path = os.path.join(cwd, path)
    return path == root or path.startswith(root + '/')


def touches(name, args, root, cwd):
    if name == 'getcwd':
        return root == cwd
    args = re.sub(r'AT_FDCWD<[^<>]*>', 'AT_FDCWD', args)
    if any(inside(p, root, cwd) for p in FD_PATH.findall(args) if p.startswith('/')):
        return True
    # Quoted arguments are paths only for the calls that take one; the
    # bytes a read or write moved are quoted too.
    if name in ('openat', 'open', 'newfstatat', 'stat', 'lstat', 'statx', 'access',
                'faccessat', 'faccessat2', 'unlink', 'unlinkat', 'rename', 'renameat',
                'renameat2', 'mkdir', 'mkdirat', 'chdir', 'readlink', 'readlinkat'):
        return any(inside(p, root, cwd) for p in QUOTED.findall(args.split(') = ')[0]))
    return False


def main():
    trace, cwd = sys.argv[1], os.path.realpath(sys.argv[2])
    root = cwd
    if '--only' in sys.argv[3:]:
        root = os.path.join(cwd, sys.argv[sys.argv.index('--only') + 1])
    verbose = '-v' in sys.argv[3:]
    counts = collections.Counter()
    with open(trace, errors='replace') as f:
        for raw in f:
            m = LINE.match(raw.strip())
            if not m or m.group(1) in ('execve', 'chdir'):
                continue
            if touches(m.group(1), m.group(2), root, cwd):
                counts[m.group(1)] += 1
                if verbose:
                    print(raw.rstrip()[:150])
    total = sum(counts.values())
    print(total, ' '.join(f'{k}={v}' for k, v in sorted(counts.items(), key=lambda kv: -kv[1])))


if __name__ == '__main__':
    main()
