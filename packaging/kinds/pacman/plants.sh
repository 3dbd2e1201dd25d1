# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2154 # what .ci/plant-faults sets
# The faults .ci/plant-faults plants in the Arch packages, each by a
# function run where its row says, and the rows of plants_pacman.
pacman_rebuilt() { # package edit: unpacks the package, runs edit in its tree, packs it again as makepkg does
    local tree=$scratch/pacman-tree
    mkdir "$tree"
    bsdtar -xf "$1" -C "$tree"
    (cd "$tree" && eval "$2")
    (cd "$tree" && { printf '%s\n' .BUILDINFO .MTREE .PKGINFO && find usr | LC_ALL=C sort; } |
        bsdtar -cf - --no-recursion --uid 0 --gid 0 --uname root --gname root -T - | zstd -c -z -q -) >"$1"
}
pacman_with_a_changed_file() {
    pacman_rebuilt "$(file_of pacman x86_64)" "echo planted >>usr/share/licenses/quadtwirl/THIRD-PARTY-NOTICES"
}
pacman_of_another_version() {
    pacman_rebuilt "$(file_of pacman aarch64)" "sed -i 's/^pkgver = .*/pkgver = 0.0.1-1/' .PKGINFO"
}
pacman_under_isc_alone() {
    pacman_rebuilt "$(file_of pacman x86_64)" "sed -i '/^license = /{/^license = ISC\$/!d}' .PKGINFO"
}
# pacman -Qkk then reports the untouched program as altered.
pacman_with_an_mtree_that_disagrees() {
    pacman_rebuilt "$(file_of pacman armv7h)" "gzip -dc .MTREE | sed '/^\.\/usr\/bin\/quadtwirl /s/sha256digest=[0-9a-f]*/sha256digest=$(printf '0%.0s' {1..64})/' |
        gzip -9n >mtree && mv mtree .MTREE"
}
pacman_for_armv7l() { pacman_rebuilt "$(file_of pacman armv7h)" "sed -i 's/^arch = .*/arch = armv7l/' .PKGINFO"; }
pacman_with_a_setuid_program() { pacman_rebuilt "$(file_of pacman x86_64)" "chmod 4755 usr/bin/quadtwirl"; }
pacman_backing_up_its_program() { pacman_rebuilt "$(file_of pacman aarch64)" "echo 'backup = usr/bin/quadtwirl' >>.PKGINFO"; }
# pacman -Syu of it removes coreutils.
pacman_replacing_coreutils() {
    pacman_rebuilt "$(file_of pacman x86_64)" "printf 'replaces = coreutils\nprovides = coreutils\n' >>.PKGINFO"
}

# In a package's tree: the .MTREE entry of .BUILDINFO made to agree with it.
mtree_agreeing_with_buildinfo() {
    gzip -dc .MTREE | python3 -c '
import hashlib, re, sys
data = open(".BUILDINFO", "rb").read()
sums = {"size": str(len(data)), "md5digest": hashlib.md5(data).hexdigest(), "sha256digest": hashlib.sha256(data).hexdigest()}
for line in sys.stdin:
    if line.startswith("./.BUILDINFO "):
        line = re.sub(r"(size|md5digest|sha256digest)=[^ \n]*", lambda m: m.group(1) + "=" + sums[m.group(1)], line)
    sys.stdout.write(line)' | gzip -9n >mtree && mv mtree .MTREE
}
# A .BUILDINFO that names another makepkg, with the .MTREE made to agree:
# every field the package's check reads holds, and only the package made
# again shows it.
pacman_recording_another_makepkg() {
    pacman_rebuilt "$(file_of pacman aarch64)" "sed -i 's/^buildtoolver = .*/buildtoolver = 0.0.1/' .BUILDINFO &&
        touch -d @$SOURCE_DATE_EPOCH .BUILDINFO && mtree_agreeing_with_buildinfo"
}

# A skippable frame after the package's: zstd and bsdtar read past it.
pacman_with_a_skippable_frame() { printf '\x50\x2a\x4d\x18\x06\x00\x00\x00hidden' >>"$(file_of pacman armv7h)"; }
plants_pacman() {
    faults+=(
    "pacman_with_a_skippable_frame|release|pacman-packages|$(file_of pacman armv7h): is not one zstd frame and nothing else (frames, skippable frames: 2 1)"
    "pacman_under_isc_alone|release|pacman-packages|$(file_of pacman x86_64): its .PKGINFO says pkgname = quadtwirl pkgver = $version-1 arch = x86_64 license = ISC, not"
    "pacman_with_a_changed_file|release|pacman-packages|$(file_of pacman x86_64): its licence or notices are not those of"
    "pacman_of_another_version|release|pacman-packages|$(file_of pacman aarch64): its .PKGINFO says pkgname = quadtwirl pkgver = 0.0.1-1"
    "pacman_for_armv7l|release|pacman-packages|$(file_of pacman armv7h): its .PKGINFO says pkgname = quadtwirl pkgver = $version-1 arch = armv7l"
    "pacman_with_a_setuid_program|release|pacman-packages|$(file_of pacman x86_64): does not install exactly its files, modes and owners: < -rwxr-xr-x root/root usr/bin/quadtwirl > -rwsr-xr-x"
    "pacman_backing_up_its_program|release|pacman-packages|$(file_of pacman aarch64): its .PKGINFO has \"backup = usr/bin/quadtwirl\", which packaging/release.json does not give it"
    "pacman_replacing_coreutils|release|pacman-packages|$(file_of pacman x86_64): its .PKGINFO has \"replaces = coreutils\""
    "pacman_with_an_mtree_that_disagrees|release|pacman-packages|$(file_of pacman armv7h): its .MTREE gives usr/bin/quadtwirl sha256digest=0000"
    "pacman_recording_another_makepkg|release|pacman-remade|$(file_of pacman aarch64): is not this commit's build of $(file_of archive aarch64-linux-musl): its .BUILDINFO says \"buildtoolver = 0.0.1\""
    )
}
