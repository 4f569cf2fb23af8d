"""What the update script's tests serve: two signing keys made for the run (the
release key the script trusts and a stranger's), a small real package, and an
HTTP server on 127.0.0.1 whose answers each test lays out, well-behaved or not."""

import base64
import hashlib
import http.server
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time


def run(command, **kwargs):
    return subprocess.run(command, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs).stdout


class Keys:
    """A GnuPG home with one fresh ed25519 signing key and no passphrase."""

    def __init__(self, folder, name):
        self.home = os.path.join(folder, name)
        os.mkdir(self.home, 0o700)
        run(["gpg", "--homedir", self.home, "--batch", "--passphrase", "", "--quick-gen-key",
             "%s <%s@example.org>" % (name, name), "ed25519", "sign", "never"])

    def sign(self, data):
        return run(["gpg", "--homedir", self.home, "--batch", "--detach-sign", "--output", "-"], input=data)

    def close(self):
        # gpg started an agent for this home; it would outlive the test.
        subprocess.run(["gpgconf", "--homedir", self.home, "--kill", "gpg-agent"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def export(self, path):
        with open(path, "wb") as out:
            out.write(run(["gpg", "--homedir", self.home, "--batch", "--export"]))
        return path


class ReleaseKit:
    """Keys, a package and helpers that build manifests as a release would."""

    def __init__(self, folder, version="0.2.0"):
        self.folder = folder
        self.keys = []
        self.release = self._keys("release")
        self.stranger = self._keys("stranger")
        self.keyring = self.release.export(os.path.join(folder, "release-key.gpg"))
        self.arch = run(["dpkg", "--print-architecture"]).decode().strip()
        self.version = version
        self.deb = self._build_package(version)
        with open(self.deb, "rb") as package:
            self.package = package.read()

    def _keys(self, name):
        keys = Keys(self.folder, name)
        self.keys.append(keys)
        return keys

    def close(self):
        for keys in self.keys:
            keys.close()

    def _build_package(self, version):
        root = os.path.join(self.folder, "package")
        os.makedirs(os.path.join(root, "DEBIAN"))
        os.makedirs(os.path.join(root, "usr", "share", "doc", "tellwick"))
        with open(os.path.join(root, "usr", "share", "doc", "tellwick", "README"), "wb") as readme:
            # Enough bytes that a slow server cannot send them all in a test.
            readme.write(os.urandom(48 * 1024))
        with open(os.path.join(root, "DEBIAN", "control"), "w") as control:
            control.write("Package: tellwick\nVersion: %s-1\nArchitecture: %s\nMaintainer: Tests <t@example.org>\n"
                          "Description: a package for the update tests\n" % (version, self.arch))
        folder = os.path.join(self.folder, "published")
        os.mkdir(folder)
        deb = os.path.join(folder, "tellwick_%s_%s.deb" % (version, self.arch))
        run(["dpkg-deb", "--root-owner-group", "-Zgzip", "--build", root, deb])
        return deb

    def entry(self, package=None, signer=None, **changes):
        package = self.package if package is None else package
        entry = {"url": "tellwick.deb", "size": len(package), "sha256": hashlib.sha256(package).hexdigest(),
                 "signature": base64.b64encode((signer or self.release).sign(package)).decode()}
        entry.update(changes)
        return entry

    def manifest(self, version=None, entry=None, **changes):
        manifest = {"format": 1, "product": "tellwick", "version": version or self.version,
                    "packages": {self.arch: entry or self.entry()}}
        manifest.update(changes)
        return json.dumps(manifest, indent=2).encode()


class Route:
    """One answer of the server."""

    def __init__(self, body=b"", status=200, reason=None, headers=None, length=True, cut_at=None,
                 drip=None, endless=False):
        self.body, self.status, self.reason = body, status, reason
        self.headers = headers or {}
        self.length = length        # send Content-Length
        self.cut_at = cut_at        # close the connection after these many bytes
        self.drip = drip            # seconds between single bytes
        self.endless = endless      # repeat the body until the client leaves

    @staticmethod
    def redirect(location, status=302):
        return Route(status=status, headers={"Location": location})


class _Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        self.server.requests.append(self.path)
        route = self.server.routes.get(self.path.split("?")[0], Route(status=404))
        self.send_response(route.status, route.reason)
        for name, value in route.headers.items():
            self.send_header(name, value)
        if route.length and not route.endless:
            self.send_header("Content-Length", str(len(route.body)))
        self.end_headers()
        try:
            self._send_body(route)
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True

    def _send_body(self, route):
        body = route.body if route.cut_at is None else route.body[:route.cut_at]
        if route.drip is not None:
            for at in range(len(body)):
                if self.server.stopping:
                    return
                self.wfile.write(body[at:at + 1])
                self.wfile.flush()
                time.sleep(route.drip)
            return
        if route.endless:
            # Far more than any limit of the script; it must stop reading first.
            sent = 0
            while sent < 512 << 20 and not self.server.stopping:
                self.wfile.write(body * 1024)
                sent += len(body) * 1024
            return
        self.wfile.write(body)


class UpdateServer:
    """http://127.0.0.1:PORT/ in a thread, answering from routes."""

    def __init__(self):
        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), _Handler)
        self._server.daemon_threads = True
        self._server.routes = {}
        self._server.requests = []
        self._server.stopping = False
        self.port = self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    @property
    def routes(self):
        return self._server.routes

    @property
    def requests(self):
        return self._server.requests

    def stop(self):
        self._server.stopping = True
        self._server.shutdown()
        self._server.server_close()


def scratch(prefix):
    return tempfile.mkdtemp(prefix=prefix)


def remove(path):
    shutil.rmtree(path, ignore_errors=True)
