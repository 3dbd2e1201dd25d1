# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2154 # what .ci/plant-faults sets
# The faults .ci/plant-faults plants in the Debian packages, each by a
# function run where its row says, and the rows of plants_deb.
deb_rebuilt() { # package edit [owners]: unpacks the package, runs edit in its tree, packs it again, owned by root or, with "owners", by the tree's owners
    local tree=$scratch/tree owners=--root-owner-group
    [[ ${3:-} != owners ]] || owners=
    rm -rf "$tree"
    dpkg-deb -R "$1" "$tree"
    (cd "$tree" && eval "$2")
    dpkg-deb $owners -Zxz -b "$tree" "$1" >/dev/null
}
deb_with_a_setuid_binary() { deb_rebuilt "$(file_of deb amd64)" "chmod 4755 usr/bin/quadtwirl"; }
deb_with_a_world_writable_binary() { deb_rebuilt "$(file_of deb arm64)" "chmod 0777 usr/bin/quadtwirl"; }
deb_with_a_binary_of_nobody() { deb_rebuilt "$(file_of deb armhf)" "chown -R 0:0 . && chown nobody usr/bin/quadtwirl" owners; }
deb_with_a_postinst() {
    deb_rebuilt "$(file_of deb amd64)" "printf '#!/bin/sh\ntouch /tmp/planted\n' >DEBIAN/postinst && chmod 0755 DEBIAN/postinst"
}
deb_with_a_cron_file() {
    deb_rebuilt "$(file_of deb amd64)" "mkdir -p etc/cron.d && echo '* * * * * root true' >etc/cron.d/quadtwirl"
}
deb_keeping_its_binary_as_a_conffile() { deb_rebuilt "$(file_of deb arm64)" "echo /usr/bin/quadtwirl >DEBIAN/conffiles"; }
deb_needing_a_newer_libc() { deb_rebuilt "$(file_of deb amd64)" "sed -i 's/^Depends: .*/Depends: libc6 (>= 2.38)/' DEBIAN/control"; }
deb_essential() { deb_rebuilt "$(file_of deb armhf)" "sed -i 's/^Priority: .*/&\nEssential: yes/' DEBIAN/control"; }
deb_with_wrong_md5sums() { deb_rebuilt "$(file_of deb amd64)" "sed -i '1s/^0/1/;t;1s/^./0/' DEBIAN/md5sums"; } # the first digit, another
deb_holding_another_binary() {
    dpkg-deb --fsys-tarfile "$(file_of deb amd64)" | tar -xO ./usr/bin/quadtwirl >"$scratch/amd64"
    deb_rebuilt "$(file_of deb arm64)" \
        "cp '$scratch/amd64' usr/bin/quadtwirl && find usr -type f | sort | xargs md5sum >DEBIAN/md5sums"
}
# The packages of static programs, made of an archive.
deb_of_archive_with_a_changed_program() {
    deb_rebuilt "$(file_of deb i386)" \
        "printf planted >>usr/bin/quadtwirl && find usr -type f | sort | xargs md5sum >DEBIAN/md5sums"
}
deb_of_archive_needing_libc() {
    deb_rebuilt "$(file_of deb riscv64)" "sed -i 's/^Installed-Size: .*/&\nDepends: libc6 (>= 2.34)/' DEBIAN/control"
}
deb_of_archive_with_the_copyright_of_isc_alone() {
    deb_rebuilt "$(file_of deb ppc64el)" \
        "cp '$top/packaging/copyright' usr/share/doc/quadtwirl/copyright && find usr -type f | sort | xargs md5sum >DEBIAN/md5sums"
}
deb_with_the_changelog_of_the_release_before() {
    deb_rebuilt "$(file_of deb amd64)" "gzip -dc usr/share/doc/quadtwirl/changelog.Debian.gz | sed '1,/^ -- /d' | sed '1{/^\$/d}' |
        gzip -9n >changelog && mv changelog usr/share/doc/quadtwirl/changelog.Debian.gz &&
        find usr -type f | sort | xargs md5sum >DEBIAN/md5sums"
}
deb_of_another_version() { deb_rebuilt "$(file_of deb armhf)" "sed -i 's/^Version: .*/Version: 0.0.1-1/' DEBIAN/control"; }
deb_cut_short() {
    local deb
    deb=$(file_of deb amd64)
    truncate -s $(($(stat -c %s "$deb") - 3000)) "$deb"
}
deb_setuid_and_world_writable() { chmod 6777 "$(file_of deb armhf)"; }
# Bytes past a format's end, which dpkg-deb reads past: after the last ar
# member, after the xz stream of the source-built package's files.
deb_with_bytes_after_its_last_member() { echo hidden >>"$(file_of deb i386)"; }
deb_with_data_after_its_xz_stream() {
    local deb members=$scratch/deb-members
    deb=$PWD/$(file_of deb amd64)
    mkdir "$members" && (cd "$members" && ar x "$deb" && echo hidden >>data.tar.xz && rm "$deb" &&
        ar rcD "$deb" debian-binary control.tar.xz data.tar.xz)
}

# A description that lintian calls badly written, which no field check
# reads.
deb_with_a_synopsis_that_starts_with_an_article() {
    deb_rebuilt "$(file_of deb amd64)" "sed -i 's/^Description: reverse/Description: A tool to reverse/' DEBIAN/control"
}
# A hardened program that converts as quadtwirl does, but for a dropped
# last byte: each field and file of the package is in order.
deb_with_a_program_dropping_a_last_lone_byte() {
    (cd "$scratch" && binary_standing_in --dynamic -DDROP_LAST_BYTE -fPIE -fstack-protector-all -D_FORTIFY_SOURCE=2 \
        -Wl,-z,relro,-z,now && objcopy --remove-section .comment quadtwirl)
    deb_rebuilt "$(file_of deb amd64)" \
        "cp '$scratch/quadtwirl' usr/bin/quadtwirl && find usr -type f | sort | xargs md5sum >DEBIAN/md5sums"
}
# The same files, packed as dpkg-deb packs with gzip: only the package
# made again of its archive shows it.
deb_of_archive_compressed_with_gzip() {
    local tree=$scratch/tree deb
    deb=$(file_of deb s390x)
    dpkg-deb -R "$deb" "$tree"
    find "$tree" -exec touch -h -d "@$(cd "$top" && dpkg-parsechangelog -S Timestamp)" {} +
    dpkg-deb --root-owner-group -Zgzip -b "$tree" "$deb" >/dev/null
}

plants_deb() {
    faults+=(
    "deb_setuid_and_world_writable|release||"
    "deb_with_bytes_after_its_last_member|release|deb-packages|$(file_of deb i386): holds 7 bytes after its last member"
    "deb_with_data_after_its_xz_stream|release|deb-packages|$(file_of deb amd64): its data.tar.xz is not one xz stream and nothing else"
    "deb_of_another_version|release|deb-packages|$(file_of deb armhf): is not that package"
    "deb_holding_another_binary|release|deb-packages|$(file_of deb arm64): its binary is not a program for arm64"
    "deb_cut_short|release|deb-packages|$(file_of deb amd64): cannot be unpacked"
    "deb_with_a_setuid_binary|release|deb-packages|$(file_of deb amd64): does not install exactly its files, modes and owners: < -rwxr-xr-x root/root ./usr/bin/quadtwirl > -rwsr-xr-x"
    "deb_with_a_world_writable_binary|release|deb-packages|$(file_of deb arm64): does not install exactly its files, modes and owners: < -rwxr-xr-x root/root ./usr/bin/quadtwirl > -rwxrwxrwx"
    "deb_with_a_binary_of_nobody|release|deb-packages|$(file_of deb armhf): does not install exactly its files, modes and owners: < -rwxr-xr-x root/root ./usr/bin/quadtwirl > -rwxr-xr-x nobody/root"
    "deb_with_a_postinst|release|deb-packages|$(file_of deb amd64): holds control files of its own (control md5sums postinst)"
    "deb_with_a_cron_file|release|deb-packages|$(file_of deb amd64): does not install exactly its files, modes and owners: > drwxr-xr-x root/root ./etc/"
    "deb_keeping_its_binary_as_a_conffile|release|deb-packages|$(file_of deb arm64): holds control files of its own (conffiles control md5sums)"
    "deb_needing_a_newer_libc|release|deb-packages|$(file_of deb amd64): depends on libc6 (>= 2.38), not libc6 (>= 2.34)"
    "deb_essential|release|deb-packages|$(file_of deb armhf): its control fields are Package Version Architecture Maintainer Installed-Size Depends Section Priority Essential Multi-Arch Description"
    "deb_with_wrong_md5sums|release|deb-packages|$(file_of deb amd64): its md5sums do not hold"
    "deb_with_the_changelog_of_the_release_before|release|deb-packages|$(file_of deb amd64): its changelog's first entry is not of $version-1"
    "deb_of_archive_with_a_changed_program|release|deb-packages|$(file_of deb i386): its program is not that of $(file_of archive x86-linux-musl)"
    "deb_of_archive_needing_libc|release|deb-packages|$(file_of deb riscv64): its control fields are Package Version Architecture Maintainer Installed-Size Depends Section"
    "deb_of_archive_with_the_copyright_of_isc_alone|release|deb-packages|$(file_of deb ppc64el): its copyright file is not the licence and notices of $(file_of archive powerpc64le-linux-musl)"
    "deb_with_a_synopsis_that_starts_with_an_article|release|lintian|lintian: $(file_of deb amd64): W: quadtwirl: description-synopsis-starts-with-article"
    "deb_with_a_program_dropping_a_last_lone_byte|release|deb-conversions|the binary of $(file_of deb amd64) does not convert its 1-byte input exactly"
    "deb_of_archive_compressed_with_gzip|release|deb-remade|$(file_of deb s390x): is not this commit's build of $(file_of archive s390x-linux-musl): its compression is not that of this commit's build"
    )
}
