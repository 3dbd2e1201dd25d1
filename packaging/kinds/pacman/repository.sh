# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2034,SC2154 # what .ci/repositories uses, and sets
# The pacman repository, as its users meet it.
# pacman's keyring, as Arch makes it; its look at the free space reads
# the mount table, which a system without /proc mounted lacks.
repository_system_pacman() {
    chroot "$root" pacman-key --init >/dev/null 2>&1 || fault "pacman-key --init fails in the system"
    sed -i 's/^CheckSpace/#&/' "$root/etc/pacman.conf"
    pacman_arch=$(chroot "$root" pacman-conf Architecture)
}
version_query[pacman]="pacman -Q quadtwirl | cut -d ' ' -f 2"
repository_earlier_pacman() { # directory: the earlier version's packages there, signed
    local lines line archive arch
    lines_into lines system_package_architectures pacman
    for line in "${lines[@]}"; do
        read -r archive arch <<<"$line"
        make_pacman_package "$release/$(release_file archive "$version" "$archive")" "$lower" "$arch" "$1" >/dev/null
        sign_openpgp "$1/$(release_file pacman_signature "$lower" "$arch")" "$1/$(release_file pacman "$lower" "$arch")"
    done
}
repository_test_pacman() {
    local pacman_update dir arch_dir file
    echo "-- pacman"
    serve "repositories-$lower"
    typed_block "On Arch Linux, this adds the repository and its key:"
    installed pacman "$lower"
    pacman_update='pacman -Syu --noconfirm'
    dir=$(tampered pacman-changed-metadata)
    arch_dir=$dir/pacman/$pacman_arch
    cp "$scratch/repositories-$lower/pacman/$pacman_arch/quadtwirl.db.tar.gz" "$arch_dir/quadtwirl.db.tar.gz"
    serve pacman-changed-metadata
    refuses "invalid or corrupted database (PGP signature)" "$pacman_update"
    dir=$(tampered pacman-another-key)
    arch_dir=$dir/pacman/$pacman_arch
    other_gpg --detach-sign -o "$arch_dir/quadtwirl.db.tar.gz.sig" "$arch_dir/quadtwirl.db.tar.gz"
    serve pacman-another-key
    refuses "invalid or corrupted database (PGP signature)" "$pacman_update"
    dir=$(tampered pacman-unsigned-package)
    arch_dir=$dir/pacman/$pacman_arch
    rm "$arch_dir/$(release_file pacman "$version" "$pacman_arch").sig"
    (cd "$arch_dir" && GNUPGHOME=$QUADTWIRL_GNUPGHOME repo-add --quiet --nocolor --sign --key "$QUADTWIRL_SIGNING_KEY" \
        quadtwirl.db.tar.gz "$(release_file pacman "$version" "$pacman_arch")" >/dev/null 2>&1)
    serve pacman-unsigned-package
    # Where the database gives no signature, pacman asks the server for one.
    refuses "failed retrieving file '$(release_file pacman "$version" "$pacman_arch").sig'" "$pacman_update"
    dir=$(tampered pacman-changed-package)
    file=$dir/pacman/$pacman_arch/$(release_file pacman "$version" "$pacman_arch")
    changed_at_its_end "$file"
    serve pacman-changed-package
    refuses "invalid or corrupted package" "$pacman_update"
    installed pacman "$lower"
    echo "refused: changed metadata, another key's signature, an unsigned package, a changed package"
    serve repositories
    typed_block "comes with pacman's upgrades of the system:"
    installed pacman "$version"
    typed_block "and on Arch Linux:"
    removed pacman
    ! grep -q -F '[quadtwirl]' "$root/etc/pacman.conf" || fault "the README's removal leaves the repository in pacman.conf"
    ! chroot "$root" pacman-key --list-keys "$QUADTWIRL_SIGNING_KEY" >/dev/null 2>&1 || fault "the README's removal leaves pacman the key"
}
