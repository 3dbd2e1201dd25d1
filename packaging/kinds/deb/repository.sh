# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2034,SC2154 # what .ci/repositories uses, and sets
# The apt repository, as its users meet it.
repository_system_deb() { deb_arch=$(chroot "$root" dpkg --print-architecture); }
version_query[apt]="dpkg-query -W -f='\${Version}' quadtwirl"
repository_earlier_deb() { # directory: the earlier version's packages there
    local lines line archive arch
    lines_into lines system_package_architectures deb
    # The Debian packages built from source have no archive of their own: the
    # earlier version holds the static program of the same processor.
    lines+=("x86_64-linux-musl amd64" "aarch64-linux-musl arm64" "arm-linux-musleabi armhf")
    for line in "${lines[@]}"; do
        read -r archive arch <<<"$line"
        make_deb_of_archive "$release/$(release_file archive "$version" "$archive")" "$lower" "$arch" "$1" >/dev/null
    done
}
repository_test_deb() {
    local update dir file
    echo "-- apt"
    serve "repositories-$lower"
    typed_block "On Debian and Ubuntu, this adds the repository and its key:"
    installed apt "$lower"
    # apt-get update passes a signature it cannot verify where older lists
    # are there, unless told to take every error for one.
    update='apt-get update --error-on=any'
    dir=$(tampered apt-changed-metadata)
    echo planted >>"$dir/apt/dists/$repository_suite/main/binary-$deb_arch/Packages"
    gzip -9nkf "$dir/apt/dists/$repository_suite/main/binary-$deb_arch/Packages"
    serve apt-changed-metadata
    refuses "File has unexpected size" "$update"
    dir=$(tampered apt-another-key)
    other_gpg --clearsign -o "$dir/apt/dists/$repository_suite/InRelease" "$dir/apt/dists/$repository_suite/Release"
    other_gpg -abs -o "$dir/apt/dists/$repository_suite/Release.gpg" "$dir/apt/dists/$repository_suite/Release"
    serve apt-another-key
    refuses "NO_PUBKEY" "$update"
    dir=$(tampered apt-unsigned)
    rm "$dir/apt/dists/$repository_suite/InRelease" "$dir/apt/dists/$repository_suite/Release.gpg"
    serve apt-unsigned
    refuses "is no longer signed" "$update"
    dir=$(tampered apt-changed-package)
    file=$dir/apt/pool/main/q/quadtwirl/$(release_file deb "$version" "$deb_arch")
    changed_at_its_end "$file"
    serve apt-changed-package
    chroot "$root" apt-get update -qq --error-on=any || fault "apt-get update fails on the lists of a changed package, which are the release's"
    refuses "Hash Sum mismatch" "apt-get -y upgrade"
    installed apt "$lower"
    echo "refused: changed metadata, another key's signature, no signature, a changed package"
    serve repositories
    typed_block "comes with the rest of the system's:"
    installed apt "$version"
    # A Release past its Valid-Until, genuine as it is, is refused: a frozen
    # repository, or older metadata replayed, shows. Renewed, as the
    # publisher renews it, it is taken again.
    dir=$(tampered apt-expired)
    QUADTWIRL_REPOSITORY_VALIDITY="2 seconds" renew_repositories "$dir"
    sleep 3
    serve apt-expired
    refuses "is expired" "$update -o Acquire::Check-Valid-Until=true"
    packaging/dist --renew "$dir" >"$scratch/renew.log" 2>&1 || fault "packaging/dist --renew fails: $(tail -n 3 "$scratch/renew.log")"
    chroot "$root" apt-get update -qq --error-on=any -o Acquire::Check-Valid-Until=true ||
        fault "apt-get update refuses the renewed repository"
    echo "refused: a Release past its Valid-Until; taken: $(tail -n 1 "$scratch/renew.log")"
    typed_block "on Debian and Ubuntu:"
    removed apt
    [[ ! -e $root/etc/apt/sources.list.d/quadtwirl.sources && ! -e $root/etc/apt/keyrings/quadtwirl.gpg ]] ||
        fault "the README's removal leaves apt's repository or its key"
}
