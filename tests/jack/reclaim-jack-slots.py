#!/usr/bin/env python3
"""Frees the JACK server registry's slots held by servers that are gone.

jackd keeps a table of eight running servers in shared memory (/dev/shm/jack-shm-registry) and
frees a dead server's slot only when a server of the same name starts. Each test run names its
servers anew, so the slots of servers that ended without signing out (killed, or a run stopped
half way) pile up until no server can start ("Too many servers already active"). This frees the
slots whose process no longer exists, as jackd itself does for a name it starts again; a
registry of another layout is left alone.
"""
import errno
import mmap
import os
import struct
import sys

REGISTRY = "/dev/shm/jack-shm-registry"
MAGIC = 0x4A41434B  # "JACK"
SLOTS = 8
SLOT_SIZE = 264  # pid, then a 257-byte name, padded
FIRST_SLOT = 24


def alive(pid):
    try:
        os.kill(pid, 0)
    except OSError as e:
        return e.errno != errno.ESRCH
    return True


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else REGISTRY
    try:
        fd = os.open(path, os.O_RDWR)
    except FileNotFoundError:
        return 0
    except PermissionError:
        print(f"{path}: not ours to change; left as it is")
        return 0
    try:
        with mmap.mmap(fd, 0) as reg:
            magic, = struct.unpack_from("<I", reg, 0)
            hdr_len, = struct.unpack_from("<I", reg, 16)
            if magic != MAGIC or hdr_len != FIRST_SLOT + SLOTS * SLOT_SIZE:
                print(f"{path}: a layout this script does not know; left as it is")
                return 0
            freed = 0
            for slot in range(SLOTS):
                at = FIRST_SLOT + slot * SLOT_SIZE
                pid, = struct.unpack_from("<i", reg, at)
                if pid > 0 and not alive(pid):
                    reg[at:at + SLOT_SIZE] = bytes(SLOT_SIZE)
                    freed += 1
            if freed:
                print(f"freed {freed} JACK server slot(s) held by servers that are gone")
    finally:
        os.close(fd)
    return 0


if __name__ == "__main__":
    sys.exit(main())
