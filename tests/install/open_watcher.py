#!/usr/bin/env python3
"""Tries all along to open a folder as flock(1) opens one to lock it
(read-only, as a folder), and says whether it ever could.

    open_watcher.py <folder>

Meant to run as a user outside the folder's group while an install makes
the folder. It wakes through inotify the moment anything is made, renamed
or changed in the folder's parent (or in the nearest folder above that
exists yet), and then tries without pause for a while; between changes it
tries every few milliseconds. It prints "watching" once it watches, runs
until SIGTERM or until whoever started it ends, and then prints its verdict.
Exit status: 0 the folder was there and never opened, 1 it was opened,
2 the folder never became reachable (so the tries showed nothing).
"""
import ctypes
import os
import select
import signal
import sys
import time

IN_ATTRIB = 0x00000004
IN_MOVED_TO = 0x00000080
IN_CREATE = 0x00000100
CHANGES = IN_ATTRIB | IN_MOVED_TO | IN_CREATE

BURST_SECONDS = 0.05  # trying without pause after each change
IDLE_MILLISECONDS = 5  # between tries while nothing changes


def give_up(message):
    print(message, flush=True)
    sys.exit(2)


class Watch:
    """inotify on the deepest folder above the target that exists."""

    def __init__(self, target):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0:
            give_up(f"inotify_init1: {os.strerror(ctypes.get_errno())}")
        self.target = target
        self.watched = set()
        self.poller = select.poll()
        self.poller.register(self.fd, select.POLLIN)
        self.follow()

    def follow(self):
        folder = os.path.dirname(self.target)
        while not os.path.isdir(folder):
            folder = os.path.dirname(folder)
        if folder in self.watched:
            return
        if self.libc.inotify_add_watch(self.fd, folder.encode(), CHANGES) < 0:
            give_up(f"inotify_add_watch {folder}: {os.strerror(ctypes.get_errno())}")
        self.watched.add(folder)

    def changed(self, milliseconds):
        """Whether anything changed, waiting up to the time given."""
        if not self.poller.poll(milliseconds):
            return False
        while True:
            try:
                os.read(self.fd, 65536)
            except BlockingIOError:
                break
        self.follow()
        return True


def main():
    target = os.path.abspath(sys.argv[1])
    starter = os.getppid()
    stopped = []
    signal.signal(signal.SIGTERM, lambda *_: stopped.append(True))
    watch = Watch(target)
    print("watching", flush=True)

    tries = opened = 0
    first = ""
    burst_until = 0.0
    while not stopped and os.getppid() == starter:
        tries += 1
        try:
            folder = os.open(target, os.O_RDONLY | os.O_DIRECTORY)
        except (FileNotFoundError, PermissionError):
            pass
        else:
            opened += 1
            if not first:
                seen = os.fstat(folder)
                first = f"mode {seen.st_mode & 0o7777:04o}, owner {seen.st_uid}:{seen.st_gid}"
            os.close(folder)
        if time.monotonic() < burst_until:
            continue
        if watch.changed(IDLE_MILLISECONDS):
            burst_until = time.monotonic() + BURST_SECONDS

    if opened:
        print(f"opened {target} in {opened} of {tries} tries, first while it had {first}")
        return 1
    if not os.path.isdir(target):
        print(f"{target} never became reachable in {tries} tries")
        return 2
    print(f"{target} was never opened in {tries} tries")
    return 0


if __name__ == "__main__":
    sys.exit(main())
