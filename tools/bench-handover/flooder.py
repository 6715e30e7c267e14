#!/usr/bin/env python3
"""Floods a running instance's hand-over socket with complete, valid hand-overs from this user, from several
threads at once, for a number of seconds, and prints how many were confirmed and how long a confirmation took.

    flooder.py <socket path> <seconds> [threads]
"""
import os
import socket
import sys
import threading
import time

path, seconds = sys.argv[1], float(sys.argv[2])
# The socket lives in the save folder, whose path may be longer than a socket address can hold: it is reached by
# its name from inside the folder.
os.chdir(os.path.dirname(path))
path = os.path.basename(path)
threads = int(sys.argv[3]) if len(sys.argv) > 3 else 8
deadline = time.monotonic() + seconds
lock = threading.Lock()
confirmed, unconfirmed, failed, waits = 0, 0, 0, []


def flood():
    global confirmed, unconfirmed, failed
    while time.monotonic() < deadline:
        start = time.monotonic()
        try:
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
                s.settimeout(2.0)
                s.connect(path)
                s.sendall(b"/tmp\0flooder\0")
                s.shutdown(socket.SHUT_WR)
                ok = s.recv(1) != b""
        except OSError:
            with lock:
                failed += 1
            continue
        with lock:
            if ok:
                confirmed += 1
                waits.append(time.monotonic() - start)
            else:
                unconfirmed += 1


workers = [threading.Thread(target=flood) for _ in range(threads)]
for w in workers:
    w.start()
for w in workers:
    w.join()
waits.sort()
median = waits[len(waits) // 2] * 1000 if waits else 0
print(f"flooder: {threads} threads for {seconds:g} s: {confirmed} hand-overs confirmed "
      f"({confirmed / seconds:.0f}/s, median confirmation {median:.2f} ms), "
      f"{unconfirmed} closed unconfirmed, {failed} failed or timed out")
