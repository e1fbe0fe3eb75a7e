"""The sandbox's namespace holder.

`unshare --net --mount` starts this module; it brings up the private network
(loopback and a veth pair, whose address keeps glibc's AI_ADDRCONFIG
answering IPv4 names), bind-mounts the hosts file and the CA bundle, serves
the fixture site and writes JSON lines to stdout. Every other process of the
sandbox joins its namespaces. It ends when its stdin closes.
"""

import json
import os
import subprocess
import sys
import threading

from . import server

SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"
HOSTS_FILE = "/etc/hosts"
X11_SOCKETS = "/tmp/.X11-unix"

_out_lock = threading.Lock()


def emit(record):
    line = json.dumps(record) + "\n"
    with _out_lock:
        try:
            sys.stdout.write(line)
            sys.stdout.flush()
        except (BrokenPipeError, ValueError):
            os._exit(0)


def _run(*argv):
    subprocess.run(argv, check=True, timeout=30)


def _require_private(outer):
    # Mounting over /etc/hosts outside a namespace of our own would change
    # the whole machine: refuse unless both namespaces differ from the caller's.
    for ns, inode in outer.items():
        if os.readlink(f"/proc/self/ns/{ns}") == inode:
            raise SystemExit(f"nsinit: not in a private {ns} namespace")


def setup(cfg):
    _require_private(cfg["outer_ns"])
    _run("ip", "link", "set", "lo", "up")
    _run("ip", "link", "add", "vd0", "type", "veth", "peer", "name", "vd1")
    _run("ip", "addr", "add", cfg["veth_address"], "dev", "vd0")
    _run("ip", "link", "set", "vd0", "up")
    _run("ip", "link", "set", "vd1", "up")
    _run("mount", "--bind", cfg["hosts"], HOSTS_FILE)
    # GnuTLS (hence glib-networking and WebKit) and OpenSSL (curl) both read
    # this one file on Debian.
    _run("mount", "--bind", cfg["ca_bundle"], SYSTEM_BUNDLE)
    # X sockets of our own: an X server started elsewhere that takes our
    # display number for stale (its PID namespace cannot see our Xvfb) would
    # otherwise delete our socket from the shared /tmp.
    os.makedirs(X11_SOCKETS, mode=0o1777, exist_ok=True)
    _run("mount", "-t", "tmpfs", "-o", "mode=1777,size=1m", "tmpfs", X11_SOCKETS)


def main():
    with open(sys.argv[1]) as f:
        cfg = json.load(f)
    setup(cfg)
    _, commands = server.serve(cfg["addresses"], cfg["port"], cfg["cert"], cfg["key"],
                               cfg["site"], cfg["overlay"], emit)
    emit({"type": "ready", "pid": os.getpid()})
    for line in sys.stdin:
        try:
            msg = json.loads(line)
        except ValueError:
            emit({"type": "error", "error": f"bad command line: {line[:200]!r}"})
            continue
        if msg.get("op") == "eval":
            commands.add(msg)
        else:
            emit({"type": "error", "error": f"unknown op: {msg.get('op')!r}"})
    # The harness closed our stdin (or died): the namespaces go with us.
    os._exit(0)


if __name__ == "__main__":
    main()
