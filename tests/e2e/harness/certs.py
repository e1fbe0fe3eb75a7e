"""Test CA and fixture server certificate, made with openssl and cached.

Tests run in parallel, so creation is serialised with a lock file; the
result is reused until it is close to expiry.
"""

import fcntl
import os
import subprocess
import time

from .hosts import FIXTURE_HOSTS

_FILES = ("ca.pem", "ca.key", "server.pem", "server.key")


def _openssl(args, cwd, timeout=60):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, timeout=timeout,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def _valid(folder):
    if not all(os.path.isfile(os.path.join(folder, f)) for f in _FILES):
        return False
    for cert in ("ca.pem", "server.pem"):
        # A day's margin so a cached certificate never expires mid-run.
        r = subprocess.run(["openssl", "x509", "-noout", "-checkend", "86400",
                            "-in", os.path.join(folder, cert)],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=30)
        if r.returncode != 0:
            return False
    return True


def _create(folder):
    san = ",".join(f"DNS:{h}" for h in FIXTURE_HOSTS)
    with open(os.path.join(folder, "server.ext"), "w") as f:
        f.write("basicConstraints=critical,CA:FALSE\n"
                "keyUsage=critical,digitalSignature,keyEncipherment\n"
                "extendedKeyUsage=serverAuth\n"
                f"subjectAltName={san}\n"
                "subjectKeyIdentifier=hash\n"
                "authorityKeyIdentifier=keyid\n")
    _openssl(["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256",
              "-days", "3650", "-subj", "/O=Vardello tests/CN=Vardello Test CA",
              "-addext", "basicConstraints=critical,CA:TRUE",
              "-addext", "keyUsage=critical,keyCertSign,cRLSign",
              "-keyout", "ca.key.tmp", "-out", "ca.pem.tmp"], folder)
    _openssl(["req", "-newkey", "rsa:2048", "-nodes", "-sha256",
              "-subj", f"/O=Vardello tests/CN={FIXTURE_HOSTS[0]}",
              "-keyout", "server.key.tmp", "-out", "server.csr"], folder)
    _openssl(["x509", "-req", "-in", "server.csr", "-sha256", "-days", "825",
              "-CA", "ca.pem.tmp", "-CAkey", "ca.key.tmp", "-set_serial",
              str(int.from_bytes(os.urandom(8), "big")),
              "-extfile", "server.ext", "-out", "server.pem.tmp"], folder)
    # Renamed last, so a reader never sees half a set.
    for name in ("ca.key", "server.key", "server.pem", "ca.pem"):
        os.replace(os.path.join(folder, name + ".tmp"), os.path.join(folder, name))
    for name in ("server.csr", "server.ext"):
        os.unlink(os.path.join(folder, name))


def ensure_certs(folder):
    """Return {"ca": path, "cert": path, "key": path}, creating them if needed."""
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, ".lock"), "w") as lock:
        deadline = time.monotonic() + 180
        while True:
            try:
                fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                break
            except BlockingIOError:
                if time.monotonic() > deadline:
                    raise TimeoutError(f"certificate lock in {folder} held too long")
                time.sleep(0.1)
        if not _valid(folder):
            _create(folder)
    return {"ca": os.path.join(folder, "ca.pem"),
            "cert": os.path.join(folder, "server.pem"),
            "key": os.path.join(folder, "server.key")}
