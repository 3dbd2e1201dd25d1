# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2034,SC2154 # what .ci/repositories uses, and sets
# The RPM repository, as dnf's and zypper's users meet it.
# The release dnf asks for and the folder of its repositories, which a
# Fedora system has. A repository that fails is an error, as on Fedora
# (Debian's dnf passes over it). rpm's database where an RPM system keeps it, which
# zypper reads: Debian's rpm keeps its own in the home folder. zypper
# reads answers from a terminal alone; without one, it takes each
# question's default: yes to an installation, no to a key or a signature
# it cannot verify (the README's lines run it with sudo, whose path finds
# this stand-in first); and it removes a package, then fails to cache
# rpm's database again (rpmdb2solv, status 8), which openSUSE's does not:
# that failure alone is taken for the success it is. It refreshes a repository ten minutes after the
# last time at the soonest: at once here, as if they had passed.
repository_system_rpm() {
    echo 40 >"$root/etc/dnf/vars/releasever"
    mkdir -p "$root/etc/yum.repos.d"
    printf 'skip_if_unavailable=False\n' >>"$root/etc/dnf/dnf.conf"
    mkdir -p "$root/etc/rpm"
    echo '%_dbpath /var/lib/rpm' >"$root/etc/rpm/macros"
    mkdir -p "$root/usr/local/sbin" "$root/etc/zypp"
    cat >"$root/usr/local/sbin/zypper" <<'EOF'
#!/bin/sh
said=$(mktemp)
/usr/bin/zypper --non-interactive "$@" >"$said" 2>&1
status=$?
cat "$said"
if [ "$status" = 8 ] && [ "$1" = remove ] && grep -q 'Failed to cache rpm database' "$said"; then
    status=0
fi
rm -f "$said"
exit "$status"
EOF
    chmod 755 "$root/usr/local/sbin/zypper"
    printf '[main]\nrepo.refresh.delay = 0\n' >"$root/etc/zypp/zypp.conf"
    rpm_arch=$(chroot "$root" uname -m)
}
version_query[dnf]="rpm -q --qf '%{VERSION}-%{RELEASE}' quadtwirl"
version_query[zypper]=${version_query[dnf]}
repository_earlier_rpm() { # directory: the earlier version's packages there, signed
    local lines line archive arch
    lines_into lines system_package_architectures rpm
    for line in "${lines[@]}"; do
        read -r archive arch <<<"$line"
        make_rpm "$release/$(release_file archive "$version" "$archive")" "$lower" "$arch" "$1" >/dev/null
        sign_rpm "$1/$(release_file rpm "$lower" "$arch")"
    done
}
# The tamperings, which dnf and zypper each meet.
declare -A refusal=(
    [dnf:changed-metadata]="GPG signature verification error" [dnf:another-key]="GPG signature verification error"
    [dnf:unsigned-package]="is not signed" [dnf:changed-package]="checksum"
    [zypper:changed-metadata]="Signature verification failed for file 'repomd.xml'"
    [zypper:another-key]="is signed with an unknown key"
    [zypper:unsigned-package]="Signature verification failed [6-File is unsigned]"
    [zypper:changed-package]="Signature verification failed [2-Signature does not verify]")
rpm_tamperings_refused() { # manager upgrade: each tampering, refused by the upgrade with the manager's message
    local tampering
    for tampering in changed-metadata another-key unsigned-package changed-package; do
        serve "rpm-$tampering"
        refuses "${refusal[$1:$tampering]}" "$2"
    done
    installed "$1" "$lower"
    echo "refused: changed metadata, another key's signature, an unsigned package, a changed package"
}

repository_test_rpm() {
    local dir
    dir=$(tampered rpm-changed-metadata)
    echo '<!-- planted -->' >>"$dir/rpm/repodata/repomd.xml"
    dir=$(tampered rpm-another-key)
    other_gpg --detach-sign --armor -o "$dir/rpm/repodata/repomd.xml.asc" "$dir/rpm/repodata/repomd.xml"
    dir=$(tampered rpm-unsigned-package)
    cp "$release/$(release_file rpm "$version" "$rpm_arch")" "$dir/rpm/"
    createrepo_c --quiet --update "$dir/rpm" >/dev/null
    sign_openpgp "$dir/rpm/repodata/repomd.xml.asc" "$dir/rpm/repodata/repomd.xml" --armor
    dir=$(tampered rpm-changed-package)
    changed_at_its_end "$dir/rpm/$(release_file rpm "$version" "$rpm_arch")"
    echo "-- dnf"
    serve "repositories-$lower"
    typed_block "there to answer) and adds the repository:"
    installed dnf "$lower"
    rpm_tamperings_refused dnf 'dnf -y --refresh upgrade quadtwirl'
    # dnf takes the metadata again once the .repo file's metadata_expire has
    # passed: 6 hours, here 2 seconds. Its upgrade, which names no
    # --refresh, sees the new version then.
    serve "repositories-$lower"
    grep -q -x 'metadata_expire=6h' "$root/etc/yum.repos.d/quadtwirl.repo" || fault "quadtwirl.repo sets no metadata_expire of 6 hours"
    chroot "$root" dnf -q -y --refresh makecache >/dev/null 2>&1 || fault "dnf makecache fails on the repository of $lower"
    sed -i 's/^metadata_expire=.*/metadata_expire=2/' "$root/etc/yum.repos.d/quadtwirl.repo"
    serve repositories
    sleep 3
    typed_block "comes with dnf's upgrades of the system:"
    installed dnf "$version"
    # zypper's user starts without the key, as the README's removal leaves it.
    typed_block "with dnf:"
    removed dnf
    [[ ! -e $root/etc/yum.repos.d/quadtwirl.repo ]] || fault "the README's removal leaves dnf's repository"
    ! chroot "$root" rpm -q gpg-pubkey >/dev/null 2>&1 || fault "the README's removal leaves rpm the key"

    echo "-- zypper"
    serve "repositories-$lower"
    typed_block '(`--gpgcheck-strict`):'
    installed zypper "$lower"
    rpm_tamperings_refused zypper 'sudo zypper up'
    serve repositories
    typed_block "comes with zypper's upgrades of the system:"
    installed zypper "$version"
    typed_block "with zypper:"
    removed zypper
    ! chroot "$root" zypper lr quadtwirl >/dev/null 2>&1 || fault "the README's removal leaves zypper's repository"
    ! chroot "$root" rpm -q gpg-pubkey >/dev/null 2>&1 || fault "the README's removal leaves rpm the key"
}
