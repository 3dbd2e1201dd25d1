# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2034,SC2154 # what it sets, the scripts that source it use; what they set, it uses
# The repositories that bring upgrades: apt's, dnf's and zypper's, and
# pacman's, each signed with the OpenPGP key, in DIRECTORY, which holds the
# earlier versions' (the publisher's copy of what is served), served from
# ADDRESS; with the files a user adds them with. Each kind whose packages a
# repository serves makes its part, by the function its "repository"
# names, with the file that adds it; the key goes beside them, where each
# system takes it.
repository_suite=stable
# A published file is never replaced: a client that holds its metadata
# would fail on other bytes under its name (dnf: "checksum doesn't match").
# The same bytes again change nothing.
published_into() { # directory file...: each file there, where it is not already
    local file target
    for file in "${@:2}"; do
        target=$1/${file##*/}
        if [[ -e $target || -L $target ]]; then
            cmp -s -- "$file" "$target" || {
                echo "${target#"$repositories_top"/} is published already, with other bytes: a published file is never replaced (publish the next version or release)" >&2
                return 1
            }
        else
            cp -- "$file" "$target"
        fi
    done
}
make_repositories() { # packages-directory version directory address: its repositories, made anew in directory
    local kind part repositories_top=$3
    for kind in "${release_kind_list[@]}"; do
        [[ -n ${release_facts[$kind//repository]:-} ]] || continue
        part=$(described_function "$kind" repository)
        as_named "the $kind repository cannot be made" "$part" "$@"
    done
    export_signing_key "$3/quadtwirl-signing-key.gpg"
    export_signing_key "$3/quadtwirl-signing-key.asc" --armor
}

# The repositories' metadata signed again, dated now, where it expires
# (apt's Release, by each kind's "renew"); the packages as they are.
renew_repositories() { # directory
    local kind part
    for kind in "${release_kind_list[@]}"; do
        [[ -n ${release_facts[$kind//renew]:-} ]] || continue
        part=$(described_function "$kind" renew)
        as_named "the $kind repository cannot be renewed" "$part" "$1"
    done
}
