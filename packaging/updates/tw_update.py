#!/usr/bin/python3
"""Finds, downloads and verifies newer builds of Tellwick.

  tw_update.py check --current VERSION
  tw_update.py fetch --current VERSION --dest FOLDER

`check` prints one JSON object: {"available": true|false, "version": ..., "current": ...}.
`fetch` downloads the newer package into FOLDER and prints "Verified update at: PATH" once
its checksum and signature have been checked. Anything else ends with one line on standard
error and exit status 1 (2 for a bad command line).

The release manifest is read from TELLWICK_UPDATE_URL, else from "manifest_url" in
~/.config/tellwick/update.json, else from DEFAULT_MANIFEST_URL. Its detached signature is
the same address with ".sig" added to the path. Signatures are checked by gpgv against the
release key beside this script, or the keyring named by TELLWICK_UPDATE_KEYRING.
TELLWICK_UPDATE_TIMEOUT (seconds) can shorten the overall time limit, never lengthen it.

Everything that comes from the network is treated as hostile: it is size-capped, time-limited,
authenticated before it is parsed, and never echoed into a message without being escaped.
Only the Python standard library and gpgv are used.
"""

import argparse
import base64
import binascii
import errno
import hashlib
import hmac
import http.client
import ipaddress
import json
import os
import platform
import pwd
import re
import shutil
import signal
import socket
import ssl
import stat
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request

DEFAULT_MANIFEST_URL = "https://tellwick.dev/updates/stable/manifest.json"
PRODUCT = "tellwick"
MANIFEST_FORMAT = 1

MANIFEST_LIMIT = 64 * 1024
SIGNATURE_LIMIT = 16 * 1024
CONFIG_LIMIT = 64 * 1024
# No package of ours comes near this; a manifest announcing more is refused.
PACKAGE_LIMIT = 256 * 1024 * 1024
# Room left on the disk beyond the package itself.
DISK_MARGIN = 16 * 1024 * 1024

CONNECT_TIMEOUT = 15.0
READ_TIMEOUT = 30.0
# The console stops a check after 60 s and a download after 30 min; these end
# first, so the script always cleans up after itself and says why.
CHECK_TIME_LIMIT = 45.0
FETCH_TIME_LIMIT = 25 * 60.0
GPGV_TIME_LIMIT = 60.0
MAX_REDIRECTS = 5

# Downloads in progress are hidden files of this shape in the destination; one
# older than any download may last was left by a killed run and is removed.
PART_PREFIX = ".tellwick-update-"
PART_SUFFIX = ".part"
STALE_PART_SECONDS = FETCH_TIME_LIMIT + 3600

VERSION_PATTERN = re.compile(r"^(0|[1-9][0-9]{0,8})(\.(0|[1-9][0-9]{0,8})){1,3}(~[A-Za-z0-9]+(\.[A-Za-z0-9]+)*)?$")
VERSION_LENGTH = 64
CONTENT_LENGTH_PATTERN = re.compile(r"^[0-9]{1,15}$")
SHA256_PATTERN = re.compile(r"^[0-9a-f]{64}$")
ARCH_PATTERN = re.compile(r"^[a-z0-9][a-z0-9-]{0,31}$")
MACHINE_ARCHES = {"x86_64": "amd64", "aarch64": "arm64", "armv7l": "armhf", "i686": "i386", "riscv64": "riscv64",
                  "ppc64le": "ppc64el", "s390x": "s390x"}

# gpgv status words that mean a signature was not good, whatever else it said.
BAD_SIGNATURE_STATUS = {"BADSIG", "ERRSIG", "EXPSIG", "EXPKEYSIG", "REVKEYSIG", "NO_PUBKEY", "NODATA", "FAILURE"}


class UpdateError(Exception):
    """Ends the run with its message as the one line on standard error."""


class OutOfTime(Exception):
    """Raised by the alarm when the overall time limit has passed."""


class Stopped(Exception):
    """Raised by SIGTERM or SIGINT, so that the partial download is removed."""


# Text shown in messages --------------------------------------------------------

def shown(text, limit=160):
    """Text from outside, made safe to print in a message.

    Everything but printable ASCII letters, digits and a few marks is
    percent-encoded. A space and a double quotation mark are encoded too, so a
    message can never contain the texts the console looks for ("Verified
    update at:", "\"available\": true"), whatever a server or a file says.
    """
    if isinstance(text, bytes):
        text = text.decode("utf-8", "replace")
    text = str(text)
    clipped = text[:limit]
    quoted = urllib.parse.quote(clipped, safe="/:.-_~=&?#@+,;()[]!*$'")
    return quoted + ("…" if len(text) > limit else "")


# Versions ------------------------------------------------------------------------

def parse_version(text):
    """A version as a key that sorts like the version: 0.10.0 after 0.9.0, and a
    pre-release (0.2.0~rc1) before its release, as Debian sorts them. None when
    the text is not a version of ours."""
    if not isinstance(text, str) or len(text) > VERSION_LENGTH or not VERSION_PATTERN.fullmatch(text):
        return None
    release, _, pre = text.partition("~")
    numbers = [int(part) for part in release.split(".")]
    numbers += [0] * (4 - len(numbers))
    if not pre:
        return (tuple(numbers), 1, ())
    # Runs of digits compare as numbers (rc10 after rc9) and sort before runs
    # of letters, which compare as text (rc1 after beta1).
    pieces = tuple((0, int(run), "") if run.isdigit() else (1, 0, run) for run in re.findall(r"[0-9]+|[A-Za-z]+", pre))
    return (tuple(numbers), 0, pieces)


def is_newer(candidate, current):
    return parse_version(candidate) > parse_version(current)


# Addresses -------------------------------------------------------------------------

def is_loopback(host):
    if host == "localhost":
        return True
    try:
        return ipaddress.ip_address(host).is_loopback
    except ValueError:
        return False


def checked_url(url, what):
    """The address when it may be fetched: https, or http to this machine only
    (for tests and local mirrors). Anything else is refused."""
    if not isinstance(url, str) or not url or len(url) > 2048:
        raise UpdateError("%s is not a usable address" % what)
    if any(ord(c) <= 0x20 or ord(c) >= 0x7F for c in url):
        raise UpdateError("%s holds spaces or characters an address cannot have: %s" % (what, shown(url)))
    try:
        parts = urllib.parse.urlsplit(url)
        host = parts.hostname
        parts.port  # raises ValueError on a port that is not a number
    except ValueError:
        raise UpdateError("%s is not a usable address: %s" % (what, shown(url))) from None
    scheme = parts.scheme.lower()
    if scheme not in ("https", "http"):
        raise UpdateError("%s must be an https address, not %s" % (what, shown(scheme + "://" if scheme else url)))
    if not host:
        raise UpdateError("%s names no host: %s" % (what, shown(url)))
    if parts.username is not None or parts.password is not None:
        raise UpdateError("%s must not carry a user name or password" % what)
    if scheme == "http" and not is_loopback(host):
        raise UpdateError("%s must be an https address, not http:// (only this machine may be reached over http)" % what)
    return url


def signature_url(manifest_url):
    parts = urllib.parse.urlsplit(manifest_url)
    return urllib.parse.urlunsplit((parts.scheme, parts.netloc, parts.path + ".sig", parts.query, ""))


# Network -----------------------------------------------------------------------------

def _with_read_timeout(connection_class):
    """A connection whose connect() waits CONNECT_TIMEOUT (the handshake
    included) and whose reads then wait up to READ_TIMEOUT each."""

    class Connection(connection_class):
        def connect(self):
            super().connect()
            self.sock.settimeout(READ_TIMEOUT)

    return Connection


class _HTTPHandler(urllib.request.HTTPHandler):
    def http_open(self, req):
        return self.do_open(_with_read_timeout(http.client.HTTPConnection), req)


class _HTTPSHandler(urllib.request.HTTPSHandler):
    def __init__(self):
        self._tls = ssl.create_default_context()
        super().__init__(context=self._tls)

    def https_open(self, req):
        return self.do_open(_with_read_timeout(http.client.HTTPSConnection), req, context=self._tls)


class _RedirectHandler(urllib.request.HTTPRedirectHandler):
    """Follows a few redirects, each to an address that passes checked_url()."""

    max_redirections = MAX_REDIRECTS

    def http_error_302(self, req, fp, code, msg, headers):
        # Checked here, before urllib looks at the address itself, so that
        # every redirect meets the same rule as the first address.
        location = headers.get("Location") or headers.get("URI")
        if location:
            checked_url(urllib.parse.urljoin(req.full_url, location), "a redirect")
        return super().http_error_302(req, fp, code, msg, headers)

    http_error_301 = http_error_303 = http_error_307 = http_error_308 = http_error_302


def _opener(url):
    handlers = [_HTTPHandler(), _HTTPSHandler(), _RedirectHandler(), urllib.request.HTTPDefaultErrorHandler(),
                urllib.request.HTTPErrorProcessor()]
    # A proxy never stands between us and this machine.
    host = urllib.parse.urlsplit(url).hostname or ""
    proxies = {} if is_loopback(host) else urllib.request.getproxies()
    handlers.insert(0, urllib.request.ProxyHandler(proxies))
    opener = urllib.request.OpenerDirector()
    for handler in handlers:
        opener.add_handler(handler)
    return opener


class Network:
    def __init__(self, user_agent):
        self.user_agent = user_agent

    def download(self, url, limit, what, sink, exact=None):
        """Streams the body at url into sink(chunk). Refuses more than limit
        bytes, and with exact, any other length. Returns the final address
        (after redirects) and the number of bytes."""
        checked_url(url, what)
        request = urllib.request.Request(url, headers={
            "User-Agent": self.user_agent,
            "Accept-Encoding": "identity",
            "Cache-Control": "no-cache",
        })
        try:
            with _opener(url).open(request, timeout=CONNECT_TIMEOUT) as response:
                if response.status != 200:
                    raise UpdateError("%s: the server answered HTTP %d" % (what, response.status))
                announced = self._announced_length(response, what)
                if announced is not None and announced > limit:
                    raise UpdateError("%s is larger than %d bytes" % (what, limit))
                if exact is not None and announced is not None and announced != exact:
                    raise UpdateError("%s is %d bytes, not the %d the manifest announced" % (what, announced, exact))
                total = 0
                while True:
                    chunk = response.read(min(64 * 1024, limit + 1 - total))
                    if not chunk:
                        break
                    total += len(chunk)
                    if total > limit:
                        raise UpdateError("%s is larger than %d bytes" % (what, limit))
                    sink(chunk)
                if announced is not None and total != announced:
                    raise UpdateError("%s was cut off after %d of %d bytes" % (what, total, announced))
                if exact is not None and total != exact:
                    raise UpdateError("%s was cut off after %d of %d bytes" % (what, total, exact))
                return response.geturl(), total
        except urllib.error.HTTPError as error:
            raise UpdateError("%s: the server answered HTTP %d" % (what, error.code)) from None
        except urllib.error.URLError as error:
            reason = error.reason
            if isinstance(reason, UpdateError):
                raise reason from None
            raise UpdateError("%s: could not reach %s (%s)" % (what, shown(url), shown(reason))) from None
        except http.client.IncompleteRead as error:
            raise UpdateError("%s was cut off after %d bytes" % (what, len(error.partial))) from None
        except (http.client.HTTPException, socket.timeout, ssl.SSLError, ConnectionError) as error:
            raise UpdateError("%s: the transfer failed (%s)" % (what, shown(type(error).__name__))) from None
        except OSError as error:
            raise UpdateError("%s: the transfer failed (%s)" % (what, shown(error.strerror or type(error).__name__))) from None

    @staticmethod
    def _announced_length(response, what):
        value = response.headers.get("Content-Length")
        if value is None:
            return None
        value = value.strip()
        if not CONTENT_LENGTH_PATTERN.fullmatch(value):
            raise UpdateError("%s came with a length that is not a number" % what)
        return int(value)

    def fetch_small(self, url, limit, what):
        body = bytearray()
        final_url, _ = self.download(url, limit, what, body.extend)
        return final_url, bytes(body)


# Signatures -------------------------------------------------------------------------

def _signature_packets(data):
    """The OpenPGP packet tags in data, with their lengths checked. A detached
    signature is a single signature packet (tag 2); anything else, such as a
    signed message that carries its own data, is refused before gpgv sees it."""
    tags = []
    at = 0
    while at < len(data):
        first = data[at]
        at += 1
        if not first & 0x80:
            raise UpdateError("not an OpenPGP signature")
        if first & 0x40:
            tag = first & 0x3F
            if at >= len(data):
                raise UpdateError("the signature is cut off")
            octet = data[at]
            if octet < 192:
                length, at = octet, at + 1
            elif octet < 224:
                if at + 1 >= len(data):
                    raise UpdateError("the signature is cut off")
                length, at = ((octet - 192) << 8) + data[at + 1] + 192, at + 2
            elif octet == 255:
                length, at = int.from_bytes(data[at + 1:at + 5], "big"), at + 5
            else:
                # Partial lengths are for streamed data, never a signature.
                return tags + [tag, None]
        else:
            tag = (first >> 2) & 0x0F
            size = {0: 1, 1: 2, 2: 4}.get(first & 0x03)
            if size is None:
                # An old packet of indeterminate length runs to the end.
                return tags + [tag]
            length, at = int.from_bytes(data[at:at + size], "big"), at + size
        if at > len(data) or at + length > len(data):
            raise UpdateError("the signature is cut off")
        tags.append(tag)
        at += length
    return tags


def _gpgv():
    for candidate in ("/usr/bin/gpgv", shutil.which("gpgv")):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    raise UpdateError("gpgv is not installed (Debian package gpgv), so nothing can be verified")


def verify_signature(signature, data_path, keyring, what):
    """Passes when signature is one good signature over the file at data_path
    by a key of the keyring, and raises UpdateError otherwise."""
    try:
        tags = _signature_packets(signature)
    except UpdateError as error:
        raise UpdateError("%s: %s" % (what, error)) from None
    if tags != [2]:
        raise UpdateError("%s is not a single detached signature" % what)
    gpgv = _gpgv()
    with tempfile.TemporaryDirectory(prefix="tellwick-gpgv-") as home:
        signature_path = os.path.join(home, "detached.sig")
        with open(signature_path, "wb") as out:
            out.write(signature)
        # An empty home of its own: no keyring, option file or agent of the
        # user's takes part; only the release keyring is trusted.
        command = [gpgv, "--homedir", home, "--keyring", keyring, "--status-fd", "1", "--weak-digest", "SHA1",
                   "--", signature_path, data_path]
        try:
            result = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL, timeout=GPGV_TIME_LIMIT,
                                    env={"PATH": "/usr/bin:/bin", "LC_ALL": "C"})
        except subprocess.TimeoutExpired:
            raise UpdateError("%s: gpgv did not finish" % what) from None
        except OSError as error:
            raise UpdateError("%s: gpgv could not run (%s)" % (what, shown(error.strerror))) from None
    words = [line.split()[1] for line in result.stdout.decode("ascii", "replace").splitlines()
             if line.startswith("[GNUPG:] ") and len(line.split()) > 1]
    if result.returncode != 0 or words.count("VALIDSIG") != 1 or words.count("NEWSIG") != 1 \
            or BAD_SIGNATURE_STATUS.intersection(words):
        raise UpdateError("%s is not signed by the Tellwick release key" % what)


# The manifest -------------------------------------------------------------------------

def _no_duplicate_keys(pairs):
    result = {}
    for key, value in pairs:
        if key in result:
            raise ValueError("a key appears twice")
        result[key] = value
    return result


def _no_constants(name):
    raise ValueError("not JSON: " + name)


def _is_int(value):
    return type(value) is int


def parse_manifest(body):
    """The manifest's version and packages from its (already verified) bytes."""
    try:
        text = body.decode("utf-8")
        manifest = json.loads(text, object_pairs_hook=_no_duplicate_keys, parse_constant=_no_constants)
    except (UnicodeDecodeError, ValueError, RecursionError):
        raise UpdateError("the manifest is not JSON") from None
    if not isinstance(manifest, dict):
        raise UpdateError("the manifest is not a JSON object")
    if not _is_int(manifest.get("format")) or manifest["format"] != MANIFEST_FORMAT:
        raise UpdateError("the manifest is not of format %d" % MANIFEST_FORMAT)
    if manifest.get("product") != PRODUCT:
        raise UpdateError("the manifest is not Tellwick's")
    version = manifest.get("version")
    if parse_version(version) is None:
        raise UpdateError("the manifest's version is not a version: %s" % shown(version if isinstance(version, str) else repr(version)))
    packages = manifest.get("packages")
    if not isinstance(packages, dict):
        raise UpdateError("the manifest lists no packages")
    return version, packages


def package_entry(packages, arch, manifest_url):
    """This machine's package from the manifest: its address (resolved against
    the manifest's), size, SHA-256 and signature bytes; None when the release
    has none for this architecture."""
    entry = packages.get(arch)
    if entry is None:
        return None
    if not isinstance(entry, dict):
        raise UpdateError("the manifest's %s package is not a JSON object" % arch)
    url, size, digest, signature = (entry.get(k) for k in ("url", "size", "sha256", "signature"))
    if not isinstance(url, str) or not url:
        raise UpdateError("the manifest's %s package has no address" % arch)
    url = checked_url(urllib.parse.urljoin(manifest_url, url), "the package's address")
    if not _is_int(size) or size <= 0:
        raise UpdateError("the manifest's %s package has no size" % arch)
    if size > PACKAGE_LIMIT:
        raise UpdateError("the package would be %d bytes, more than the %d allowed" % (size, PACKAGE_LIMIT))
    if not isinstance(digest, str) or not SHA256_PATTERN.fullmatch(digest):
        raise UpdateError("the manifest's %s package has no SHA-256 (64 lower-case hex digits)" % arch)
    if not isinstance(signature, str) or not signature or len(signature) > SIGNATURE_LIMIT * 2:
        raise UpdateError("the manifest's %s package has no signature" % arch)
    try:
        signature_bytes = base64.b64decode(signature, validate=True)
    except (binascii.Error, ValueError):
        raise UpdateError("the manifest's %s package signature is not base64" % arch) from None
    return {"url": url, "size": size, "sha256": digest, "signature": signature_bytes}


# Surroundings ------------------------------------------------------------------------

def home_folder():
    home = os.environ.get("TELLWICK_HOME", "")
    if home:
        return home
    try:
        return pwd.getpwuid(os.getuid()).pw_dir
    except KeyError:
        return os.path.expanduser("~")


def manifest_url():
    configured = os.environ.get("TELLWICK_UPDATE_URL", "")
    if configured:
        return checked_url(configured, "TELLWICK_UPDATE_URL")
    path = os.path.join(home_folder(), ".config", "tellwick", "update.json")
    try:
        info = os.stat(path)
    except FileNotFoundError:
        return DEFAULT_MANIFEST_URL
    except OSError as error:
        raise UpdateError("cannot read %s (%s)" % (shown(path), shown(error.strerror))) from None
    # Only a regular file is read: a FIFO would hold the check for ever.
    if not stat.S_ISREG(info.st_mode):
        raise UpdateError("%s is not a regular file" % shown(path))
    try:
        with open(path, "rb") as config:
            body = config.read(CONFIG_LIMIT + 1)
    except OSError as error:
        raise UpdateError("cannot read %s (%s)" % (shown(path), shown(error.strerror))) from None
    if len(body) > CONFIG_LIMIT:
        raise UpdateError("%s is larger than %d bytes" % (shown(path), CONFIG_LIMIT))
    try:
        settings = json.loads(body.decode("utf-8"), parse_constant=_no_constants)
    except (UnicodeDecodeError, ValueError, RecursionError):
        raise UpdateError("%s is not JSON" % shown(path)) from None
    if not isinstance(settings, dict):
        raise UpdateError("%s is not a JSON object" % shown(path))
    if "manifest_url" not in settings:
        return DEFAULT_MANIFEST_URL
    return checked_url(settings["manifest_url"], "manifest_url in " + shown(path))


def release_keyring():
    configured = os.environ.get("TELLWICK_UPDATE_KEYRING", "")
    keyring = configured or os.path.join(os.path.dirname(os.path.realpath(__file__)), "release-key.gpg")
    keyring = os.path.abspath(keyring)
    if not os.path.isfile(keyring) or not os.access(keyring, os.R_OK):
        raise UpdateError("no release key at %s, so nothing can be verified" % shown(keyring))
    return keyring


def time_limit(default):
    """The overall limit: the default, or TELLWICK_UPDATE_TIMEOUT when that is
    a shorter positive number of seconds."""
    try:
        asked = float(os.environ.get("TELLWICK_UPDATE_TIMEOUT", ""))
    except ValueError:
        return default
    if asked != asked or asked <= 0:
        return default
    return min(asked, default)


def architecture():
    try:
        result = subprocess.run(["dpkg", "--print-architecture"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, timeout=10)
        arch = result.stdout.decode("ascii", "replace").strip()
        if result.returncode == 0 and ARCH_PATTERN.fullmatch(arch):
            return arch
    except (OSError, subprocess.TimeoutExpired):
        pass
    arch = MACHINE_ARCHES.get(platform.machine())
    if not arch:
        raise UpdateError("this machine's architecture (%s) has no packages" % shown(platform.machine()))
    return arch


# The two verbs ------------------------------------------------------------------------

class Release:
    """The verified manifest of the newest release."""

    def __init__(self, network, keyring):
        self.url = manifest_url()
        final_url, body = network.fetch_small(self.url, MANIFEST_LIMIT, "the manifest")
        _, signature = network.fetch_small(signature_url(self.url), SIGNATURE_LIMIT, "the manifest's signature")
        # The manifest is authenticated before a byte of it is parsed.
        with tempfile.TemporaryDirectory(prefix="tellwick-manifest-") as folder:
            path = os.path.join(folder, "manifest.json")
            with open(path, "wb") as out:
                out.write(body)
            verify_signature(signature, path, keyring, "the manifest")
        self.version, self.packages = parse_manifest(body)
        self.base_url = final_url


def check(current, network, keyring):
    release = Release(network, keyring)
    entry = package_entry(release.packages, architecture(), release.base_url)
    available = entry is not None and is_newer(release.version, current)
    print(json.dumps({"available": available, "version": release.version, "current": current}), flush=True)
    return 0


def remove_stale_parts(dest):
    now = time.time()
    try:
        entries = list(os.scandir(dest))
    except OSError:
        return
    for entry in entries:
        if not (entry.name.startswith(PART_PREFIX) and entry.name.endswith(PART_SUFFIX)):
            continue
        try:
            info = entry.stat(follow_symlinks=False)
            if stat.S_ISREG(info.st_mode) and info.st_uid == os.getuid() and now - info.st_mtime > STALE_PART_SECONDS:
                os.unlink(entry.path)
        except OSError:
            pass


def prepare_destination(dest):
    if not dest or any(ord(c) < 0x20 or ord(c) == 0x7F for c in dest):
        raise UpdateError("the destination folder's name is not usable")
    dest = os.path.abspath(dest)
    try:
        # ~/Downloads may not exist yet on a new account.
        os.makedirs(dest, exist_ok=True)
    except OSError as error:
        raise UpdateError("cannot make the folder %s (%s)" % (shown(dest), shown(error.strerror))) from None
    if not os.path.isdir(dest):
        raise UpdateError("%s is not a folder" % shown(dest))
    return dest


def same_contents(path, size, digest):
    """Whether the regular file at path holds exactly the package's bytes."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK)
    except OSError:
        return False
    with os.fdopen(fd, "rb") as existing:
        info = os.fstat(existing.fileno())
        if not stat.S_ISREG(info.st_mode) or info.st_size != size:
            return False
        hasher = hashlib.sha256()
        for chunk in iter(lambda: existing.read(1024 * 1024), b""):
            hasher.update(chunk)
        return hmac.compare_digest(hasher.hexdigest(), digest)


def place(part, dest, name, size, digest):
    """Gives the verified file its final name without replacing anything: the
    first free name of tellwick_V_A.deb, tellwick_V_A-2.deb, ..., or an
    existing file that already holds exactly these bytes."""
    stem, extension = os.path.splitext(name)
    for number in range(1, 100):
        path = os.path.join(dest, name if number == 1 else "%s-%d%s" % (stem, number, extension))
        try:
            os.link(part, path)
        except FileExistsError:
            if same_contents(path, size, digest):
                os.unlink(part)
                return path
            continue
        except OSError as error:
            # Some file systems (FAT on a stick) have no hard links: rename,
            # after making sure nothing is there.
            if error.errno not in (errno.EPERM, errno.EOPNOTSUPP, errno.ENOTSUP, errno.EMLINK, errno.EXDEV):
                raise UpdateError("cannot name the download %s (%s)" % (shown(path), shown(error.strerror))) from None
            if os.path.lexists(path):
                if same_contents(path, size, digest):
                    os.unlink(part)
                    return path
                continue
            os.rename(part, path)
            return path
        os.unlink(part)
        return path
    raise UpdateError("no free name for the download in %s" % shown(dest))


def fetch(current, dest, network, keyring):
    release = Release(network, keyring)
    arch = architecture()
    entry = package_entry(release.packages, arch, release.base_url)
    if entry is None:
        raise UpdateError("release %s has no package for %s" % (release.version, arch))
    if not is_newer(release.version, current):
        raise UpdateError("release %s is not newer than this build (%s); nothing to fetch" % (release.version, current))

    dest = prepare_destination(dest)
    remove_stale_parts(dest)
    try:
        space = os.statvfs(dest)
        if space.f_bavail * space.f_frsize < entry["size"] + DISK_MARGIN:
            raise UpdateError("not enough free space in %s for %d bytes" % (shown(dest), entry["size"]))
    except OSError:
        pass

    try:
        fd, part = tempfile.mkstemp(prefix=PART_PREFIX, suffix=PART_SUFFIX, dir=dest)
    except OSError as error:
        raise UpdateError("cannot write in %s (%s)" % (shown(dest), shown(error.strerror))) from None
    try:
        # Readable as any other download is (the installer may read it as
        # another user); mkstemp made it private to us.
        mask = os.umask(0)
        os.umask(mask)
        os.fchmod(fd, 0o666 & ~mask)
        hasher = hashlib.sha256()
        with os.fdopen(fd, "wb") as out:
            def keep(chunk):
                hasher.update(chunk)
                out.write(chunk)

            network.download(entry["url"], entry["size"], "the package", keep, exact=entry["size"])
            out.flush()
            os.fsync(out.fileno())
        if not hmac.compare_digest(hasher.hexdigest(), entry["sha256"]):
            raise UpdateError("the package's SHA-256 is not the one the manifest announced")
        verify_signature(entry["signature"], part, keyring, "the package")
        final = place(part, dest, "tellwick_%s_%s.deb" % (release.version, arch), entry["size"], entry["sha256"])
        part = None
    finally:
        if part is not None:
            try:
                os.unlink(part)
            except OSError:
                pass
    try:
        folder = os.open(dest, os.O_RDONLY | os.O_DIRECTORY)
        try:
            os.fsync(folder)
        finally:
            os.close(folder)
    except OSError:
        pass
    print("Verified update at: %s" % final, flush=True)
    return 0


# Running -------------------------------------------------------------------------------

class _Parser(argparse.ArgumentParser):
    def error(self, message):
        # One line, as for every other failure.
        sys.stderr.write("tw_update: %s\n" % message)
        sys.exit(2)


def _raise(exception):
    def handler(signum, frame):
        raise exception()

    return handler


def main(argv):
    parser = _Parser(prog="tw_update.py", add_help=False)
    parser.add_argument("verb", choices=("check", "fetch"))
    parser.add_argument("--current", required=True)
    parser.add_argument("--dest")
    args = parser.parse_args(argv)

    if parse_version(args.current) is None:
        sys.stderr.write("tw_update: this build's version (%s) is not a version\n" % shown(args.current))
        return 2
    if args.verb == "fetch" and not args.dest:
        sys.stderr.write("tw_update: fetch needs --dest FOLDER\n")
        return 2

    limit = time_limit(CHECK_TIME_LIMIT if args.verb == "check" else FETCH_TIME_LIMIT)
    signal.signal(signal.SIGALRM, _raise(OutOfTime))
    signal.signal(signal.SIGTERM, _raise(Stopped))
    signal.signal(signal.SIGINT, _raise(Stopped))
    signal.setitimer(signal.ITIMER_REAL, limit)
    network = Network("Tellwick-update/%s" % args.current)
    try:
        keyring = release_keyring()
        if args.verb == "check":
            return check(args.current, network, keyring)
        return fetch(args.current, args.dest, network, keyring)
    except UpdateError as error:
        message = str(error)
    except OutOfTime:
        message = "the %s took longer than %g s and was stopped" % (args.verb, limit)
    except Stopped:
        message = "stopped"
    except Exception as error:  # noqa: BLE001 - one line, whatever went wrong
        message = "failed unexpectedly (%s)" % shown(type(error).__name__)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
    sys.stderr.write("tw_update: %s\n" % message)
    sys.stderr.flush()
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
