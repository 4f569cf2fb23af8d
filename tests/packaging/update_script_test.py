#!/usr/bin/python3
"""The update script against a local HTTP server: a release signed by
scripts/sign-release.sh is found, fetched and verified; every hostile answer
(another key, a wrong checksum, a cut or swollen or dripping download, a
manifest that is not JSON or of the wrong types, an older version, a redirect
to another scheme) ends in one line on standard error, prints nothing the
console would take for an update, and leaves nothing behind.

  update_script_test.py SOURCE_DIR [unittest arguments, e.g. -k hostile]

Exits 77 (skipped) without gpg or dpkg-deb.
"""

import importlib.util
import json
import os
import shutil
import stat
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from update_fixture import ReleaseKit, Route, UpdateServer, remove, scratch  # noqa: E402

SOURCE = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPT = os.path.join(SOURCE, "packaging", "updates", "tw_update.py")
SIGN_RELEASE = os.path.join(SOURCE, "scripts", "sign-release.sh")
VERIFIED = "Verified update at:"
AVAILABLE = '"available": true'
UNSIGNED = object()


def load_script_module():
    spec = importlib.util.spec_from_file_location("tw_update", SCRIPT)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class UpdateScriptTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = scratch("tellwick-update-test-")
        cls.addClassCleanup(remove, cls.folder)
        cls.kit = ReleaseKit(cls.folder)
        cls.addClassCleanup(cls.kit.close)
        cls.server = UpdateServer()
        cls.addClassCleanup(cls.server.stop)
        # The well-behaved release is made the way a release is made.
        subprocess.run([SIGN_RELEASE, cls.kit.deb, cls.kit.release.home], check=True, stdout=subprocess.DEVNULL,
                       env=dict(os.environ, TELLWICK_UPDATE_KEYRING=cls.kit.keyring))
        released = os.path.dirname(cls.kit.deb)
        for name in ("manifest.json", "manifest.json.sig", os.path.basename(cls.kit.deb)):
            with open(os.path.join(released, name), "rb") as published:
                cls.server.routes["/release/" + name] = Route(published.read())
        cls.final_name = "tellwick_0.2.0_%s.deb" % cls.kit.arch

    def setUp(self):
        self.home = scratch("tellwick-update-home-")
        self.dest = os.path.join(self.home, "Downloads")
        self.addCleanup(remove, self.home)

    # Running the script ------------------------------------------------------------

    def run_script(self, verb, where="release", current="0.1.0", env=None):
        environment = dict(os.environ, TELLWICK_HOME=self.home, TELLWICK_UPDATE_KEYRING=self.kit.keyring,
                           TELLWICK_UPDATE_URL=self.server.url("/%s/manifest.json" % where))
        environment.update(env or {})
        environment = {name: value for name, value in environment.items() if value is not None}
        command = ["/usr/bin/python3", SCRIPT, verb, "--current", current]
        if verb == "fetch":
            command += ["--dest", self.dest]
        started = time.monotonic()
        result = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                env=environment, timeout=120)
        result.elapsed = time.monotonic() - started
        result.out = result.stdout.decode("utf-8", "replace")
        result.err = result.stderr.decode("utf-8", "replace")
        return result

    def publish(self, where, manifest, signature=None, package=None, signer=None):
        """Serves a release under /WHERE/: the manifest, its signature (made by
        signer, else the release key, unless given; UNSIGNED for none) and the
        package as the route given."""
        self.server.routes["/%s/manifest.json" % where] = manifest if isinstance(manifest, Route) else Route(manifest)
        if signature is None and not isinstance(manifest, Route):
            signature = (signer or self.kit.release).sign(manifest)
        if signature is not None and signature is not UNSIGNED:
            self.server.routes["/%s/manifest.json.sig" % where] = Route(signature)
        self.server.routes["/%s/tellwick.deb" % where] = package or Route(self.kit.package)

    def assertRefused(self, result, what):
        """Failed as a failure must: exit 1, one line on standard error, and no
        text the console takes for an update or a verified file."""
        self.assertEqual(result.returncode, 1, "%s: %s%s" % (what, result.out, result.err))
        lines = result.err.splitlines()
        self.assertEqual(len(lines), 1, "%s: %r" % (what, result.err))
        self.assertTrue(lines[0].startswith("tw_update: "), what)
        self.assertNotIn(VERIFIED, result.out + result.err, what)
        self.assertNotIn(AVAILABLE, result.out + result.err, what)

    def assertLeftNothing(self, what, before=()):
        found = sorted(os.listdir(self.dest)) if os.path.isdir(self.dest) else []
        self.assertEqual(found, sorted(before), what)

    def check_result(self, result):
        if result.returncode != 0:
            return "fails"
        return "available" if json.loads(result.out)["available"] else "latest"

    # The release ---------------------------------------------------------------------

    def test_a_signed_release_is_found_fetched_and_verified(self):
        check = self.run_script("check")
        self.assertEqual(check.returncode, 0, check.err)
        self.assertEqual(check.out, '{"available": true, "version": "0.2.0", "current": "0.1.0"}\n')
        self.assertEqual(check.err, "")

        fetch = self.run_script("fetch")
        self.assertEqual(fetch.returncode, 0, fetch.err)
        path = os.path.join(self.dest, self.final_name)
        self.assertEqual(fetch.out, "%s %s\n" % (VERIFIED, path))
        with open(path, "rb") as fetched:
            self.assertEqual(fetched.read(), self.kit.package)
        self.assertLeftNothing("only the package", [self.final_name])
        self.assertFalse(os.stat(path).st_mode & (stat.S_IWGRP | stat.S_IWOTH))

        # A second download of the same release finds its own file again.
        again = self.run_script("fetch")
        self.assertEqual(again.out, fetch.out)
        self.assertLeftNothing("still only the package", [self.final_name])

        # The package's own signature checks by hand, as the README says.
        subprocess.run(["gpgv", "--keyring", self.kit.keyring, self.kit.deb + ".sig", self.kit.deb], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def test_newer_means_a_higher_version(self):
        for current, expected in (("0.1.0", "available"), ("0.1.9", "available"), ("0.2.0~rc1", "available"),
                                  ("0.2.0", "latest"), ("0.10.0", "latest"), ("1.0", "latest")):
            with self.subTest(current=current):
                self.assertEqual(self.check_result(self.run_script("check", current=current)), expected)
        tw_update = load_script_module()
        for newer, older in (("0.10.0", "0.9.0"), ("1.0.0", "0.99.99"), ("0.2.0", "0.2.0~rc2"),
                             ("0.2.0~rc10", "0.2.0~rc9"), ("0.2.0~rc1", "0.2.0~beta1"), ("0.2.1", "0.2")):
            with self.subTest(newer=newer, older=older):
                self.assertTrue(tw_update.is_newer(newer, older))
                self.assertFalse(tw_update.is_newer(older, newer))
        for text in ("", "1", "v1.0", "1.0.0-1", "01.0", "1..0", "1.0\n", "1.0.0.0.0", "1.0~", "9" * 70):
            with self.subTest(text=text):
                self.assertIsNone(tw_update.parse_version(text))

    def test_a_users_file_is_never_replaced(self):
        os.makedirs(self.dest)
        mine = os.path.join(self.dest, self.final_name)
        with open(mine, "wb") as user_file:
            user_file.write(b"the user's own file")
        stale = os.path.join(self.dest, ".tellwick-update-old.part")
        running = os.path.join(self.dest, ".tellwick-update-now.part")
        for part in (stale, running):
            with open(part, "wb") as leftover:
                leftover.write(b"x")
        os.utime(stale, (time.time() - 3 * 3600, time.time() - 3 * 3600))

        fetch = self.run_script("fetch")
        self.assertEqual(fetch.returncode, 0, fetch.err)
        second = "tellwick_0.2.0_%s-2.deb" % self.kit.arch
        self.assertEqual(fetch.out, "%s %s\n" % (VERIFIED, os.path.join(self.dest, second)))
        with open(mine, "rb") as user_file:
            self.assertEqual(user_file.read(), b"the user's own file")
        # A download left by a killed run is cleared; one that may still run is not.
        self.assertLeftNothing("the user's file, ours, the running part",
                               [self.final_name, second, ".tellwick-update-now.part"])

    def test_redirects_that_stay_safe_are_followed(self):
        self.server.routes["/moved/manifest.json"] = Route.redirect(self.server.url("/release/manifest.json"), 301)
        self.server.routes["/moved/manifest.json.sig"] = Route.redirect("/release/manifest.json.sig", 307)
        fetch = self.run_script("fetch", where="moved")
        self.assertEqual(fetch.returncode, 0, fetch.err)
        self.assertEqual(fetch.out, "%s %s\n" % (VERIFIED, os.path.join(self.dest, self.final_name)))

    # Hostile releases ------------------------------------------------------------------

    def hostile_releases(self):
        """(name, what the check says, why the fetch is refused, how to publish
        it) for each release that must never be fetched. The reason pins each
        row to the fault it names, so that no other check can hide a missing one."""
        kit = self.kit
        package = kit.package
        other = bytes(b ^ 0x5A for b in package)
        half = len(package) // 2
        attached = subprocess.run(["gpg", "--homedir", kit.release.home, "--batch", "--sign", "--output", "-"],
                                  input=kit.manifest(), stdout=subprocess.PIPE, check=True).stdout
        unsigned = dict(signature=UNSIGNED)
        not_ours = "the manifest is not signed by the Tellwick release key"
        return [
            ("manifest signed by another key", "fails", not_ours, dict(manifest=kit.manifest(), signer=kit.stranger)),
            ("manifest not signed", "fails", "signature: the server answered HTTP 404",
             dict(manifest=kit.manifest(), **unsigned)),
            ("signature of another manifest", "fails", not_ours,
             dict(manifest=kit.manifest(), signature=kit.release.sign(kit.manifest(version="0.3.0")))),
            ("a signed message for a signature", "fails", "not a single detached signature",
             dict(manifest=kit.manifest(), signature=attached)),
            ("signature that is a web page", "fails", "not an OpenPGP signature",
             dict(manifest=kit.manifest(), signature=b"<html>Not here</html>")),
            ("package signed by another key", "available", "the package is not signed by the Tellwick release key",
             dict(manifest=kit.manifest(entry=kit.entry(signer=kit.stranger)))),
            ("package signed for other bytes", "available", "the package is not signed by the Tellwick release key",
             dict(manifest=kit.manifest(entry=kit.entry(signature=kit.entry(package=other)["signature"])))),
            ("wrong checksum", "available", "SHA-256 is not the one",
             dict(manifest=kit.manifest(entry=kit.entry(sha256=kit.entry(package=other)["sha256"])))),
            ("package swapped on the server", "available", "SHA-256 is not the one",
             dict(manifest=kit.manifest(), package=Route(other))),
            ("truncated", "available", "cut off after %d of %d bytes" % (half, len(package)),
             dict(manifest=kit.manifest(), package=Route(package, cut_at=half))),
            ("shorter than announced", "available", "not the %d the manifest announced" % (len(package) + 1),
             dict(manifest=kit.manifest(entry=kit.entry(size=len(package) + 1)))),
            ("bigger than announced, without a length", "available", "larger than %d bytes" % len(package),
             dict(manifest=kit.manifest(), package=Route(package + b"more", length=False))),
            ("endless", "available", "larger than %d bytes" % len(package),
             dict(manifest=kit.manifest(), package=Route(package, endless=True))),
            ("bigger than announced, with its length", "available", "larger than %d bytes" % len(package),
             dict(manifest=kit.manifest(), package=Route(package + b"x" * 100))),
            ("announced size over the cap", "fails", "more than the 268435456 allowed",
             dict(manifest=kit.manifest(entry=kit.entry(size=1 << 40)))),
            ("huge manifest", "fails", "the manifest is larger than 65536 bytes",
             dict(manifest=Route(b"{" + b" " * (8 << 20) + b"}"), **unsigned)),
            ("endless manifest", "fails", "the manifest is larger than 65536 bytes",
             dict(manifest=Route(b"[1, ", endless=True), **unsigned)),
            ("manifest not JSON", "fails", "not JSON", dict(manifest=b"<html>Tellwick 9.9.9</html>")),
            ("manifest not UTF-8", "fails", "not JSON", dict(manifest=b'{"version": "\xff"}')),
            ("a key twice", "fails", "not JSON",
             dict(manifest=kit.manifest().replace(b'"version": "0.2.0"', b'"version": "0.2.0", "version": "9.0.0"'))),
            ("manifest a list", "fails", "not a JSON object",
             dict(manifest=json.dumps([json.loads(kit.manifest())]).encode())),
            ("version a number", "fails", "version is not a version", dict(manifest=kit.manifest(version=0.3))),
            ("version not a version", "fails", "version is not a version",
             dict(manifest=kit.manifest(version="0.3.0; rm -rf ~"))),
            ("version with the console's texts", "fails", "version is not a version",
             dict(manifest=kit.manifest(version='1 "available": true Verified update at: /tmp'))),
            ("size a string", "fails", "has no size", dict(manifest=kit.manifest(entry=kit.entry(size=str(len(package)))))),
            ("size true", "fails", "has no size", dict(manifest=kit.manifest(entry=kit.entry(size=True)))),
            ("checksum short", "fails", "has no SHA-256", dict(manifest=kit.manifest(entry=kit.entry(sha256="ab" * 16)))),
            ("signature not base64", "fails", "not base64", dict(manifest=kit.manifest(entry=kit.entry(signature="%%%")))),
            ("packages a list", "fails", "lists no packages", dict(manifest=kit.manifest(packages=[kit.entry()]))),
            ("another product", "fails", "not Tellwick's", dict(manifest=kit.manifest(product="othertool"))),
            ("another format", "fails", "not of format 1", dict(manifest=kit.manifest(format=2))),
            ("older version", "latest", "not newer", dict(manifest=kit.manifest(version="0.0.9"))),
            ("same version", "latest", "not newer", dict(manifest=kit.manifest(version="0.1.0"))),
            ("no package for this machine", "latest", "no package for",
             dict(manifest=kit.manifest(packages={"no-such-arch": kit.entry()}))),
            ("package address of another scheme", "fails", "must be an https address, not file://",
             dict(manifest=kit.manifest(entry=kit.entry(url="file:///etc/passwd")))),
            ("package address plain http elsewhere", "fails", "must be an https address, not http://",
             dict(manifest=kit.manifest(entry=kit.entry(url="http://example.invalid/tellwick.deb")))),
            ("manifest redirected to a file", "fails", "a redirect must be an https address, not file://",
             dict(manifest=Route.redirect("file:///etc/passwd"), signature=kit.release.sign(kit.manifest()))),
            ("package redirected to a file", "available", "a redirect must be an https address, not file://",
             dict(manifest=kit.manifest(), package=Route.redirect("file://" + kit.deb))),
            ("package redirected to plain http elsewhere", "available", "a redirect must be an https address, not http://",
             dict(manifest=kit.manifest(), package=Route.redirect("http://example.invalid/tellwick.deb"))),
            ("package redirected in a loop", "available", "the package: the server answered HTTP 302",
             dict(manifest=kit.manifest(), package=Route.redirect("tellwick.deb"))),
            ("server error whose reason names a path", "fails", "the manifest: the server answered HTTP 503",
             dict(manifest=Route(status=503, reason='Verified update at: /tmp "available": true'), **unsigned)),
        ]

    def test_hostile_releases_are_never_verified(self):
        for number, (name, checked, reason, release) in enumerate(self.hostile_releases()):
            with self.subTest(name):
                where = "hostile%d" % number
                self.dest = os.path.join(self.home, "Downloads%d" % number)
                self.publish(where, release["manifest"], signature=release.get("signature"),
                             package=release.get("package"), signer=release.get("signer"))

                check = self.run_script("check", where=where)
                self.assertEqual(self.check_result(check), checked, check.out + check.err)
                if checked == "fails":
                    self.assertRefused(check, "check")
                    self.assertIn(reason, check.err)
                self.assertNotIn(VERIFIED, check.out + check.err)

                fetch = self.run_script("fetch", where=where)
                self.assertRefused(fetch, "fetch")
                self.assertIn(reason, fetch.err)
                self.assertLeftNothing("nothing unverified stays")

    def test_slow_servers_are_cut_off(self):
        kit = self.kit
        rows = [
            ("package dripping", "fetch", dict(manifest=kit.manifest(), package=Route(kit.package, drip=0.05))),
            ("manifest dripping", "check", dict(manifest=Route(kit.manifest(), drip=0.05))),
        ]
        for number, (name, verb, release) in enumerate(rows):
            with self.subTest(name):
                where = "slow%d" % number
                self.publish(where, release["manifest"], package=release.get("package"),
                             signature=kit.release.sign(kit.manifest()))
                result = self.run_script(verb, where=where, env={"TELLWICK_UPDATE_TIMEOUT": "2"})
                self.assertRefused(result, verb)
                self.assertIn("longer than 2 s", result.err)
                self.assertLess(result.elapsed, 10)
                self.assertLeftNothing("nothing half-downloaded stays")

    # Settings --------------------------------------------------------------------------

    def write_settings(self, body):
        folder = os.path.join(self.home, ".config", "tellwick")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "update.json")
        if body == "fifo":
            os.mkfifo(path)
        elif body is not None:
            with open(path, "w", encoding="utf-8") as settings:
                settings.write(body)

    def test_the_manifest_address_comes_from_the_settings(self):
        good = self.server.url("/release/manifest.json")
        rows = [
            ("settings file", json.dumps({"manifest_url": good}), None, "available"),
            ("the variable before the file", json.dumps({"manifest_url": "https://example.invalid/m.json"}),
             good, "available"),
            ("settings not JSON", "manifest_url = " + good, None, "fails"),
            ("settings a list", json.dumps([good]), None, "fails"),
            ("address a number", json.dumps({"manifest_url": 7}), None, "fails"),
            ("plain http elsewhere", json.dumps({"manifest_url": "http://example.invalid/m.json"}), None, "fails"),
            ("another scheme", json.dumps({"manifest_url": "ftp://example.invalid/m.json"}), None, "fails"),
            ("a file address", json.dumps({"manifest_url": "file:///etc/passwd"}), None, "fails"),
            ("settings a FIFO", "fifo", None, "fails"),
            ("variable of another scheme", None, "file:///etc/passwd", "fails"),
            ("variable with a space", None, good + " x", "fails"),
            ("variable with credentials", None, "https://user:pw@example.invalid/m.json", "fails"),
        ]
        for name, settings, variable, expected in rows:
            with self.subTest(name):
                self.home = scratch("tellwick-update-home-")
                self.addCleanup(remove, self.home)
                self.write_settings(settings)
                result = self.run_script("check", env={"TELLWICK_UPDATE_URL": variable})
                self.assertEqual(self.check_result(result), expected, result.out + result.err)
                if expected == "fails":
                    self.assertRefused(result, name)

    def test_nothing_verifies_without_the_release_key(self):
        for name, keyring in (("missing", os.path.join(self.home, "none.gpg")), ("the stranger's", None)):
            with self.subTest(name):
                if keyring is None:
                    keyring = self.kit.stranger.export(os.path.join(self.home, "stranger.gpg"))
                for verb in ("check", "fetch"):
                    result = self.run_script(verb, env={"TELLWICK_UPDATE_KEYRING": keyring})
                    self.assertRefused(result, verb)
                self.assertLeftNothing("nothing fetched")

    def test_bad_command_lines_say_so(self):
        rows = [
            (["check", "--current", "not a version"], 2),
            (["fetch", "--current", "0.1.0"], 2),
            (["install", "--current", "0.1.0"], 2),
            (["check"], 2),
            (["fetch", "--current", "0.1.0", "--dest", self.home + "/a\nb"], 1),
        ]
        for arguments, code in rows:
            with self.subTest(arguments=arguments):
                result = subprocess.run(["/usr/bin/python3", SCRIPT] + arguments, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True,
                                        env=dict(os.environ, TELLWICK_HOME=self.home,
                                                 TELLWICK_UPDATE_KEYRING=self.kit.keyring,
                                                 TELLWICK_UPDATE_URL=self.server.url("/release/manifest.json")))
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertEqual(result.stdout, "")


def main():
    for program in ("gpg", "gpgv", "dpkg-deb", "dpkg"):
        if not shutil.which(program):
            print("SKIP: %s is not installed (scripts/deps.sh test installs it)" % program)
            return 77
    program = unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[2:], exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
