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
repositories_as_left() { # directory: fails, saying how, where it is not as the last run left it
    local fault keyring link target listed
    [[ -n $(ls -A -- "$1") ]] || return 0
    fault=$(
        [[ -f $1/SHA256SUMS && -f $1/SHA256SUMS.asc ]] || {
            echo "holds no SHA256SUMS, signed, of the files packaging/dist wrote there"
            exit
        }
        keyring=$(mktemp) && export_signing_key "$keyring" && gpgv --keyring "$keyring" -- "$1/SHA256SUMS.asc" "$1/SHA256SUMS" >/dev/null 2>&1 || {
            rm -f -- "$keyring"
            echo "holds a SHA256SUMS that QUADTWIRL_SIGNING_KEY did not sign"
            exit
        }
        rm -f -- "$keyring"
        while IFS= read -r -d '' link; do
            target=$(readlink -- "$1/$link")
            [[ $target != */* && -e $1/$link ]] || {
                echo "holds $link, a link to $target, which is not a file beside it"
                exit
            }
        done < <(cd "$1" && find . -type l -printf '%P\0')
        listed=$(sed 's/^[0-9a-f]\{64\}  //' "$1/SHA256SUMS" | sort)
        fault=$(comm -23 <(repositories_files "$1" | tr '\0' '\n' | sort) <(echo "$listed") | head -n 1)
        [[ -z $fault ]] || {
            echo "holds $fault, which packaging/dist did not write there (its signed SHA256SUMS does not name it)"
            exit
        }
        fault=$(cd "$1" && sha256sum -c --quiet SHA256SUMS 2>/dev/null | sed -n 's/: FAILED.*$//p' | head -n 1) || true
        [[ -z $fault ]] || echo "holds $fault with other bytes than packaging/dist wrote, or lacks it"
    )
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
