# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2034,SC2154 # what it sets, the scripts that source it use; what they set, it uses
# Making and signing the release's files, kind by kind, by the functions
# packaging/release.json names, which each kind's module defines.
#
# Each such function runs as a command of its own, never as the condition
# of an if, a || or a &&: there bash would switch errexit off inside it,
# and a step that failed would let the rest go on. What a failure was in
# the middle of is in $doing, which the scripts' ERR traps name.
doing=
as_named() { # what function [argument...]: the function, run plainly; what it was doing, should it fail
    local function=$2
    doing=$1
    "$function" "${@:3}"
    doing=
}

described_function() { # kind field [architecture]: the function the description names, which must be defined
    local function
    if (($# == 3)); then
        function=$(release_field "$1" "$3" "$2")
    else
        function=$(release_kind_field "$1" "$2")
    fi
    [[ -n $function ]] || {
        echo "packaging/release.json names no \"$2\" of the $1 files${3:+ for $3}" >&2
        return 1
    }
    declare -F "$function" >/dev/null || {
        echo "the $1 files' \"$2\" is $function, which its module $(module_name "$1") does not define" >&2
        return 1
    }
    echo "$function"
}

# The packages made of the release's archives, by the builders the
# description names, from the archives in RELEASE into DESTINATION: what
# packaging/dist makes, and the gate makes again as an ordinary user.
make_packages_of_kind() { # kind release-directory version destination-directory
    local lines line archive arch maker
    lines_into lines system_package_architectures "$1"
    for line in "${lines[@]}"; do
        read -r archive arch <<<"$line"
        maker=$(described_function "$1" make "$arch")
        as_named "the $1 package for $arch cannot be made" "$maker" "$2/$(release_file archive "$3" "$archive")" "$3" "$arch" "$4"
    done
}
make_packages_of_archives() { # release-directory version destination-directory
    local kinds kind
    lines_into kinds release_kinds_made_of_archives
    for kind in "${kinds[@]}"; do
        make_packages_of_kind "$kind" "$@"
    done
}

# A kind's files, in $release: a package made of an archive as above, a
# file of each architecture by its maker given the architecture, a kind
# of one file by its maker alone.
make_kind() { # kind
    local kind=$1 arch_list arch maker archive
    if release_has_architectures "$kind"; then
        lines_into arch_list release_architectures "$kind"
        for arch in "${arch_list[@]}"; do
            maker=$(described_function "$kind" make "$arch")
            archive=$(release_archive_of "$kind" "$arch")
            if [[ -n $archive ]]; then
                as_named "the $kind package for $arch cannot be made" \
                    "$maker" "$release/$(file_of archive "$archive")" "$version" "$arch" "$release"
            else
                as_named "the $kind file for $arch cannot be made" "$maker" "$arch"
            fi
        done
    else
        maker=$(described_function "$kind" make)
        as_named "the $kind file cannot be made" "$maker"
    fi
}
# The signers whose files the release holds so far: none until it is
# signed, so that what is made of the release's files (the bill of
# materials, the sums) is made first of the unsigned ones alone.
signed_so_far=()
# Signed in the description's order: the packages signed in place, the
# signatures and keys made, and what is made of the release's files (the
# bill of materials, the sums) made again, of the signed files, which
# each kind before it has made by then.
sign_release() {
    local kind signer files file signing
    signed_so_far=("${signers[@]}")
    for kind in "${release_kind_names[@]}"; do
        signer=$(release_kind_field "$kind" sign_by)
        if [[ -n $signer ]] && signing_with "$signer"; then
            signing=$(described_function "$kind" sign)
            lines_into files release_file_names_of_kind "$kind" "$version"
            for file in "${files[@]}"; do
                as_named "$file cannot be signed" "$signing" "$release/$file"
            done
        fi
        if [[ -n $(release_kind_field "$kind" signer) ]]; then
            if release_signed_kind "$kind" "${signers[@]}"; then
                make_kind "$kind"
            fi
        elif [[ $(release_kind_field "$kind" of_release) == true ]]; then
            make_kind "$kind"
        fi
    done
}
