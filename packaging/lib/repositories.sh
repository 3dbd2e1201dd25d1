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
    repositories_as_left "$3" && repositories_moded "$3" || return 1
    for kind in "${release_kind_list[@]}"; do
        [[ -n ${release_facts[$kind//repository]:-} ]] || continue
        part=$(described_function "$kind" repository)
        as_named "the $kind repository cannot be made" "$part" "$@"
    done
    # The release's signed sums, kept for good: every package in the pools
    # is listed in those of its release.
    [[ -f $1/SHA256SUMS && -f $1/SHA256SUMS.asc ]] || {
        echo "$1 holds no SHA256SUMS signed with OpenPGP (SHA256SUMS.asc): the repositories serve signed releases alone" >&2
        return 1
    }
    mkdir -p "$3/releases/$2"
    published_into "$3/releases/$2" "$1/SHA256SUMS" "$1/SHA256SUMS.asc" || return 1
    export_signing_key "$3/quadtwirl-signing-key.gpg"
    export_signing_key "$3/quadtwirl-signing-key.asc" --armor
    repositories_listed "$3"
}

# The directory is the publisher's copy of what is served, and nothing but
# packaging/dist writes there: each run lists every file it leaves, with
# its SHA-256, in SHA256SUMS, signed (SHA256SUMS.asc), and the next
# refuses to index or sign over a directory that holds anything else (a
# package of no release, a link out of it, bytes changed), naming it. Its
# modes are its own, whatever the directory's were. Users check the files
# they download against the same list.
repositories_moded() { # directory: its modes its own, before the tools write there and after
    find "$1" -type d -exec chmod u=rwx,go=rx,ug-s,a-t {} + && find "$1" -type f -exec chmod u=rw,go=r,ug-s,a-t {} +
}
repositories_files() { # directory: each file and link there but the list and its signature, from the top, a NUL after each
    (cd "$1" && find . \( -type f -o -type l \) ! -path ./SHA256SUMS ! -path ./SHA256SUMS.asc -printf '%P\0')
}
repositories_listed() { # directory
    repositories_moded "$1" &&
        repositories_files "$1" | sort -z | (cd "$1" && xargs -0 -r sha256sum -- >SHA256SUMS) &&
        sign_openpgp "$1/SHA256SUMS.asc" "$1/SHA256SUMS" --armor
}
# How the directory is not what its signed list names, if it is not, in
# words that follow its name: a list the key did not sign, a link out of
# it, a file the list does not name, or other bytes than it gives.
repositories_list_fault() { # directory keyring key's-name
    local link target listed fault
    [[ -f $1/SHA256SUMS && -f $1/SHA256SUMS.asc ]] || {
        echo "holds no SHA256SUMS, signed, of the files packaging/dist wrote there"
        return 0
    }
    gpgv --keyring "$2" -- "$1/SHA256SUMS.asc" "$1/SHA256SUMS" >/dev/null 2>&1 || {
        echo "holds a SHA256SUMS that $3 did not sign"
        return 0
    }
    while IFS= read -r -d '' link; do
        target=$(readlink -- "$1/$link")
        [[ $target != */* && -e $1/$link ]] || {
            echo "holds $link, a link to $target, which is not a file beside it"
            return 0
        }
    done < <(cd "$1" && find . -type l -printf '%P\0')
    listed=$(sed 's/^[0-9a-f]\{64\}  //' "$1/SHA256SUMS" | sort)
    fault=$(comm -23 <(repositories_files "$1" | tr '\0' '\n' | sort) <(echo "$listed") | head -n 1)
    [[ -z $fault ]] || {
        echo "holds $fault, which packaging/dist did not write there (its signed SHA256SUMS does not name it)"
        return 0
    }
    fault=$(cd "$1" && sha256sum -c --quiet SHA256SUMS 2>/dev/null | sed -n 's/: FAILED.*$//p' | head -n 1) || true
    [[ -z $fault ]] || echo "holds $fault with other bytes than packaging/dist wrote, or lacks it"
}
repositories_as_left() { # directory: fails, saying how, where it is not as the last run left it
    local fault keyring
    [[ -n $(ls -A -- "$1") ]] || return 0
    keyring=$(mktemp) && export_signing_key "$keyring" || return 1
    fault=$(repositories_list_fault "$1" "$keyring" QUADTWIRL_SIGNING_KEY)
    rm -f -- "$keyring"
    [[ -z $fault ]] || {
        echo "the repositories' directory $fault: only packaging/dist writes there (docs/releasing.md)" >&2
        return 1
    }
}

# The repositories' metadata signed again, dated now, where it expires
# (apt's Release, by each kind's "renew"); the packages as they are.
renew_repositories() { # directory
    local kind part
    repositories_as_left "$1" && repositories_moded "$1" || return 1
    for kind in "${release_kind_list[@]}"; do
        [[ -n ${release_facts[$kind//renew]:-} ]] || continue
        part=$(described_function "$kind" renew)
        as_named "the $kind repository cannot be renewed" "$part" "$1"
    done
    repositories_listed "$1"
}

# packaging/dist --check-repositories DIRECTORY [PART...]: the repositories
# as their users' managers meet them, judged against the key users trust
# (QUADTWIRL_OPENPGP_PUBLIC_KEY), part by part: the signed list of every
# file, with the modes and owner they are served with; the releases every
# package is of; and each kind's repository, by check_ and the function
# its "repository" names (check_repository_apt: apt-repository).
repository_check_parts() { # one a line, in order
    local kind
    echo repositories-list
    echo repositories-releases
    for kind in "${release_kind_list[@]}"; do
        [[ -z ${release_facts[$kind//repository]:-} ]] || echo "${release_facts[$kind//repository]#repository_}-repository"
    done
}
repository_check_function() { # part
    case $1 in
    repositories-*) echo "check_${1//-/_}" ;;
    *) echo "check_repository_${1%-repository}" ;;
    esac
}
check_repositories() { # directory [part...]
    local parts part key
    lines_into parts repository_check_parts
    for part in "${@:2}"; do
        [[ " ${parts[*]} " == *" $part "* ]] || die "no part of the repositories' check is named $part: ${parts[*]}"
    done
    repositories_top=$(cd "$1" 2>/dev/null && pwd) && [[ -d $repositories_top/apt ]] || die "$1 holds no repositories (no apt)"
    key=${QUADTWIRL_OPENPGP_PUBLIC_KEY:-}
    [[ -n $key ]] || die "the repositories are signed: give the public key they must be signed with, a file, as QUADTWIRL_OPENPGP_PUBLIC_KEY"
    [[ $key == /* ]] || key=$started_in/$key
    [[ -r $key && -f $key ]] || die "QUADTWIRL_OPENPGP_PUBLIC_KEY ($key) cannot be read"
    checking=$(mktemp -d)
    repository_keyring=$checking/key.gpg
    openpgp_key_given "$key" "$repository_keyring" "the repositories are"
    for part in "${parts[@]}"; do
        (($# == 1)) || [[ " ${*:2} " == *" $part "* ]] || continue
        current_check=$part
        "$(repository_check_function "$part")"
    done
    current_check=
    rm -rf "$checking"
    if (($# == 1)); then
        echo "$repositories_top: the repositories, as their users' managers meet them, signed by the key given: ${parts[*]}"
    else
        echo "$repositories_top: the parts named pass, signed by the key given: ${*:2}"
    fi
}
repository_verified() { # signature file: by the key given, as gpgv and sqv verify it
    local verdict
    verdict=$(gpgv --keyring "$repository_keyring" -- "$1" "$2" 2>&1) ||
        die "${1#"$repositories_top"/}: is not a good signature of ${2##*/} by the key given: $(tail -n 1 <<<"$verdict")"
    strictly_verified "$1" "$2" "$repository_keyring"
}

# The list of every file, signed by the key given, as the run that made
# them left it; served with modes of their own (0755, 0644) and the
# directory's owner's alone.
check_repositories_list() {
    local fault owner
    fault=$(repositories_list_fault "$repositories_top" "$repository_keyring" "the key given")
    [[ -z $fault ]] || die "the directory $fault"
    repository_verified "$repositories_top/SHA256SUMS.asc" "$repositories_top/SHA256SUMS"
    fault=$(cd "$repositories_top" && find . -mindepth 1 \( \( -type d ! -perm 0755 \) -o \( -type f ! -perm 0644 \) \) -printf '%P, of mode %m\n' | head -n 1)
    [[ -z $fault ]] || die "$fault: directories are served of mode 755 and files of 644"
    owner=$(stat -c %u -- "$repositories_top")
    fault=$(cd "$repositories_top" && find . -mindepth 1 ! -user "$owner" -printf '%P, owned by user %U\n' | head -n 1)
    [[ -z $fault ]] || die "$fault: only the repositories' owner (user $owner) may own what they serve"
}

# Every package in the pools is a file of a release, with the SHA-256 that
# release's signed sums give (releases/VERSION/SHA256SUMS, by the key
# given).
check_repositories_releases() {
    local sums package digest released=$checking/released
    : >"$released"
    for sums in "$repositories_top"/releases/*/SHA256SUMS; do
        [[ -f $sums ]] || die "holds no releases/VERSION/SHA256SUMS: the signed sums of the releases its packages are of"
        [[ -f $sums.asc ]] || die "${sums#"$repositories_top"/}: has no signature beside it (SHA256SUMS.asc)"
        repository_verified "$sums.asc" "$sums"
        cat -- "$sums" >>"$released"
    done
    while IFS= read -r -d '' package; do
        digest=$(sha256sum -- "$repositories_top/$package") && digest=${digest%% *}
        grep -q -x -F "$digest  ${package##*/}" "$released" ||
            die "$package: is not a file of a release, with the SHA-256 its signed sums give (releases/VERSION/SHA256SUMS)"
    done < <(cd "$repositories_top" && find . -type f \( -name '*.deb' -o -name '*.rpm' -o -name '*.pkg.tar.*' \) -printf '%P\0' | sort -z)
}
