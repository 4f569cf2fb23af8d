#!/usr/bin/env bash
# Signs a Tellwick package for release and writes the manifest the update
# script reads:
#   scripts/sign-release.sh DEB [KEY_DIR]
# writes, beside DEB:
#   manifest.json      the release's version and, for DEB's architecture, the
#                      package's file name, size, SHA-256 and signature
#   manifest.json.sig  the manifest's detached signature
#   DEB.sig            the package's detached signature, for checking by hand:
#                      gpgv --keyring /usr/share/tellwick/release-key.gpg DEB.sig DEB
# KEY_DIR is the GnuPG home that holds the release key's secret half (default
# $GNUPGHOME, else ~/.gnupg). The key used is the one the clients trust:
# packaging/updates/release-key.gpg, or the keyring TELLWICK_UPDATE_KEYRING
# names. Both signatures are checked with gpgv against that keyring before the
# script ends. A manifest.json already beside DEB for the same version keeps
# its other architectures, so running this once per architecture's package
# builds one manifest. Upload the files together into the folder of the
# manifest's address.
set -euo pipefail

usage() { echo "usage: $0 DEB [KEY_DIR]" >&2; exit 2; }
[ $# -ge 1 ] && [ $# -le 2 ] || usage
root=$(cd "$(dirname "$0")/.." && pwd)
deb=$(realpath -- "$1")
key_dir=${2:-${GNUPGHOME:-$HOME/.gnupg}}
keyring=$(realpath -- "${TELLWICK_UPDATE_KEYRING:-$root/packaging/updates/release-key.gpg}")
out=$(dirname -- "$deb")

[ -f "$deb" ] || { echo "sign-release: no package at $deb" >&2; exit 1; }
[ -d "$key_dir" ] || { echo "sign-release: no GnuPG home at $key_dir" >&2; exit 1; }
[ -f "$keyring" ] || { echo "sign-release: no release keyring at $keyring" >&2; exit 1; }
for program in gpg gpgv dpkg-deb python3; do
    command -v "$program" >/dev/null || { echo "sign-release: $program is needed" >&2; exit 1; }
done

# The key whose public half the clients carry; its secret half must be in KEY_DIR.
fingerprint=$(gpg --batch --with-colons --show-keys "$keyring" 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }')
[ -n "$fingerprint" ] || { echo "sign-release: $keyring holds no key" >&2; exit 1; }
if ! gpg --homedir "$key_dir" --batch --with-colons --list-secret-keys "$fingerprint" >/dev/null 2>&1; then
    echo "sign-release: $key_dir lacks the secret key $fingerprint of $keyring" >&2
    exit 1
fi

sign() {
    gpg --homedir "$key_dir" --batch --yes --quiet --local-user "$fingerprint!" \
        --digest-algo SHA512 --detach-sign --output "$2" "$1"
}

sign "$deb" "$deb.sig"
# The manifest is written by the update script's own rules, and read back by
# them before it is signed, so a release never announces what clients refuse.
python3 - "$root/packaging/updates" "$deb" "$deb.sig" "$out/manifest.json" <<'EOF'
import base64, hashlib, importlib.util, json, os, subprocess, sys, urllib.parse

updates, deb, signature, manifest_path = sys.argv[1:]
spec = importlib.util.spec_from_file_location("tw_update", os.path.join(updates, "tw_update.py"))
tw_update = importlib.util.module_from_spec(spec)
spec.loader.exec_module(tw_update)


def field(name):
    return subprocess.run(["dpkg-deb", "--field", deb, name], check=True, stdout=subprocess.PIPE,
                          text=True).stdout.strip()


package, debian_version, arch = field("Package"), field("Version"), field("Architecture")
if package != tw_update.PRODUCT:
    sys.exit("sign-release: %s is the package %r, not %r" % (deb, package, tw_update.PRODUCT))
# The console compares its own version, without Debian's epoch or revision.
version = debian_version.split(":", 1)[-1].rsplit("-", 1)[0]
if tw_update.parse_version(version) is None:
    sys.exit("sign-release: the version %r is not one the update script accepts" % version)

digest = hashlib.sha256()
with open(deb, "rb") as package_file:
    for chunk in iter(lambda: package_file.read(1 << 20), b""):
        digest.update(chunk)
with open(signature, "rb") as signature_file:
    signature_text = base64.b64encode(signature_file.read()).decode("ascii")
entry = {"url": urllib.parse.quote(os.path.basename(deb)), "size": os.path.getsize(deb), "sha256": digest.hexdigest(),
         "signature": signature_text}

packages = {}
try:
    with open(manifest_path, encoding="utf-8") as existing:
        earlier = json.load(existing)
    if isinstance(earlier, dict) and earlier.get("version") == version and isinstance(earlier.get("packages"), dict):
        packages = earlier["packages"]
except FileNotFoundError:
    pass
packages[arch] = entry
manifest = {"format": tw_update.MANIFEST_FORMAT, "product": tw_update.PRODUCT, "version": version,
            "packages": packages}
body = (json.dumps(manifest, indent=2) + "\n").encode("utf-8")

checked_version, checked_packages = tw_update.parse_manifest(body)
tw_update.package_entry(checked_packages, arch, "https://example.invalid/manifest.json")
if len(body) > tw_update.MANIFEST_LIMIT:
    sys.exit("sign-release: the manifest would be larger than the update script reads")

with open(manifest_path + ".new", "wb") as new:
    new.write(body)
os.replace(manifest_path + ".new", manifest_path)
print("Tellwick %s for %s: %d bytes, SHA-256 %s" % (version, arch, entry["size"], entry["sha256"]))
EOF
sign "$out/manifest.json" "$out/manifest.json.sig"

check() {
    local home
    home=$(mktemp -d)
    if ! gpgv --homedir "$home" --keyring "$keyring" --quiet "$1" "$2" 2>/dev/null; then
        rm -rf -- "$home"
        echo "sign-release: $2 does not verify against $keyring" >&2
        exit 1
    fi
    rm -rf -- "$home"
}
check "$deb.sig" "$deb"
check "$out/manifest.json.sig" "$out/manifest.json"
echo "Signed with $fingerprint. Upload together:"
printf '  %s\n' "$out/manifest.json" "$out/manifest.json.sig" "$deb" "$deb.sig"
