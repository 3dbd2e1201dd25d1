# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2034,SC2154 # what it sets, the scripts that source it use; what they set, it uses
# The Arch packages of the archives' static programs; their check, and
# pacman's repository. Their signatures are a kind of their own.
pacman_module=$packaging_dir/kinds/pacman
# The package of an archive, by makepkg from the PKGBUILD beside this, which
# refuses to run as root: it runs as an ordinary user of a user namespace
# of its own, in a mount namespace where its directory stands at /mnt, so
# that the paths it records (.BUILDINFO) are those of every build.
make_pacman_package() { # archive-file version architecture destination-directory
    local archive=$1 version=$2 arch=$3 dest=$4 dir sum licences
    licences=$(archive_licences "$archive") || return
    dir=$(mktemp -d)
    # shellcheck disable=SC2016 # expanded in the namespace
    cp "$pacman_module/PKGBUILD" "$pacman_module/makepkg.conf" "$archive" "$dir/" &&
        sum=$(sha256sum "$archive" | cut -d ' ' -f 1) &&
        unshare --user --map-root-user --mount --propagation private sh -e -c 'mount --bind "$1" /mnt && cd /mnt && shift &&
            exec unshare --user --map-user=65534 --map-group=65534 "$@"' sh "$dir" \
            env -i PATH=/usr/bin:/bin HOME=/mnt LC_ALL=C.UTF-8 TZ=UTC SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH" \
            BUILDDIR=/mnt/build QUADTWIRL_PACMAN_ARCH="$arch" QUADTWIRL_VERSION="$version" QUADTWIRL_RELEASE="$(release_number)" \
            QUADTWIRL_ARCHIVE="$(basename "$archive")" QUADTWIRL_ARCHIVE_SHA256="$sum" QUADTWIRL_LICENCES="$licences" \
            makepkg --config /mnt/makepkg.conf --nodeps --noconfirm >"$dir/log" 2>&1 &&
        mv "$dir/$(release_file pacman "$version" "$arch")" "$dest/" || {
        cat "$dir/log" >&2
        rm -rf "$dir"
        return 1
    }
    rm -rf "$dir"
}

check_pacman_packages() { # architecture...
    local arch name archive info fields wanted listing fault tree
    for arch; do
        name=$(file_of pacman "$arch")
        archive=$(release_field pacman "$arch" archive)
        unpack_archive "$archive"
        info=$(bsdtar -xOf "$dir/$name" .PKGINFO 2>/dev/null) || die "$name: not an Arch package"
        # One zstd frame, nothing before or after it: a skippable frame is
        # read by no listing.
        fault=$(zstd -l -- "$dir/$name" 2>&1 | awk 'NR == 2 { print $1, $2 }') || true
        [[ $fault == "1 0" ]] || die "$name: is not one zstd frame and nothing else (frames, skippable frames: ${fault:-none})"
        fields=$(grep -E '^(pkgname|pkgver|arch|license) = ' <<<"$info" | paste -s -d ' ')
        wanted="pkgname = quadtwirl pkgver = $version-$(release_number) arch = $arch $(licences_of "$archive" |
            sed 's/^/license = /' | paste -s -d ' ')"
        [[ $fields == "$wanted" ]] || die "$name: its .PKGINFO says $fields, not $wanted"
        listing=$(bsdtar -tvf "$dir/$name" | awk '{ print $1, $3 "/" $4, $9 }')
        fault=$(listing_fault "$(release_field pacman "$arch" listing)" "$listing")
        [[ -z $fault ]] || die "$name: does not install exactly its files, modes and owners: $fault"
        tree=$checking/$name
        mkdir "$tree" && bsdtar -xf "$dir/$name" -C "$tree" 2>/dev/null || die "$name: cannot be unpacked"
        same_as_archive pacman "$name" "$tree" "$archive"
        # Every line of it, the ones above and all the others: what it
        # depends on, conflicts with, provides, replaces, backs up.
        fault=$(fact_fault "its .PKGINFO" "$(expected_lines pacman "$arch" pkginfo \
            "pkgdesc=$(sed -n "s/^pkgdesc='\(.*\)'\$/\1/p" "$pacman_module/PKGBUILD")" \
            "packager=$(sed -n "s/^PACKAGER='\(.*\)'\$/\1/p" "$pacman_module/makepkg.conf")" \
            "builddate=$SOURCE_DATE_EPOCH" "licence=$(licences_of "$archive")" \
            "size=$(find "$tree/usr" -type f -printf '%s\n' | awk '{ total += $1 } END { print total + 0 }')")" \
            "$(grep -v '^#' <<<"$info")")
        [[ -z $fault ]] || die "$name: $fault"
        fault=$("$pacman_module/mtree-fault" "$dir/$name") || die "$name: its .MTREE cannot be read"
        [[ -z $fault ]] || die "$name: $fault"
    done
}

check_pacman_remade() { remade_packages pacman "$@"; }

# pacman's repository as pacman meets it: each architecture's database,
# a link to its archive, signed by the key given; each package it names of
# that architecture, with its SHA-256 and a signature by the key given.
# The database names the latest package alone; those before it stay, and
# are a release's files, as every package is.
check_repository_pacman() {
    local folder arch db desc name digest field listed=$checking/pacman-listed
    for folder in "$repositories_top"/pacman/*/; do
        folder=${folder%/} arch=${folder##*/}
        for db in quadtwirl.db quadtwirl.files; do
            [[ -L $folder/$db && $(readlink -- "$folder/$db") == "$db.tar.gz" && -f $folder/$db.tar.gz ]] ||
                die "pacman/$arch/$db: is not a link to $db.tar.gz, beside it"
            [[ -f $folder/$db.tar.gz.sig ]] || die "pacman/$arch/$db.tar.gz.sig is missing"
            repository_verified "$folder/$db.tar.gz.sig" "$folder/$db.tar.gz"
        done
        rm -rf "$checking/pacman-db"
        mkdir "$checking/pacman-db"
        tar -xzf "$folder/quadtwirl.db.tar.gz" -C "$checking/pacman-db" 2>/dev/null || die "pacman/$arch/quadtwirl.db.tar.gz cannot be unpacked"
        : >"$listed"
        for desc in "$checking"/pacman-db/*/desc; do
            [[ -f $desc ]] || continue
            name=$(awk '/^%FILENAME%$/ { getline; print; exit }' "$desc")
            digest=$(awk '/^%SHA256SUM%$/ { getline; print; exit }' "$desc")
            [[ $name != */* && -f $folder/$name && $(sha256sum -- "$folder/$name" | cut -d ' ' -f 1) == "$digest" ]] ||
                die "pacman/$arch/quadtwirl.db names $name, which it lacks, or holds with another SHA-256"
            field=$(awk '/^%ARCH%$/ { getline; print; exit }' "$desc")
            [[ $field == "$arch" || $field == any ]] || die "pacman/$arch/quadtwirl.db names $name, a package of $field, not of $arch"
            [[ -f $folder/$name.sig ]] || die "pacman/$arch/$name has no signature beside it"
            repository_verified "$folder/$name.sig" "$folder/$name"
            echo "$name" >>"$listed"
        done
        [[ -s $listed ]] || die "pacman/$arch/quadtwirl.db names no package"
    done
}

# pacman's repository: each architecture's database, of the latest
# package and its signature, as pacman's repositories are; and the lines
# of pacman.conf that add it.
repository_pacman() { # packages-directory version directory address
    local from=$1 version=$2 to=$3 address=$4 arch arches file
    lines_into arches release_architectures pacman
    for arch in "${arches[@]}"; do
        file=$(release_file pacman "$version" "$arch")
        mkdir -p "$to/pacman/$arch"
        published_into "$to/pacman/$arch" "$from/$file" "$from/$(release_file pacman_signature "$version" "$arch")"
        (cd "$to/pacman/$arch" && GNUPGHOME=$QUADTWIRL_GNUPGHOME repo-add --quiet --nocolor --sign --key "$QUADTWIRL_SIGNING_KEY" \
            quadtwirl.db.tar.gz "$file" >/dev/null 2>"$to/repo-add.log") || {
            cat "$to/repo-add.log" >&2
            return 1
        }
        rm -f "$to/repo-add.log"
    done
    # shellcheck disable=SC2016 # pacman's own variable
    printf '\n[quadtwirl]\nSigLevel = Required\nServer = %s/pacman/$arch\n' "$address" >"$to/quadtwirl-pacman.conf"
}
