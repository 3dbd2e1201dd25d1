# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2034,SC2154 # what it sets, the scripts that source it use; what they set, it uses
# The Debian packages: those built from source by dpkg-buildpackage, one of
# them with its tests, and those of the static programs of the archives,
# made as debhelper would make them; their check, and their part in the
# apt repository.
# The Debian architectures the release builds packages for from source
# (the others are made of an archive), this machine's first where it is
# one of them: packaging/dist builds that one with its tests (but in a
# rebuild, which runs none) and cross-builds the others without.
declare -a deb_release_architectures
lines_into deb_release_architectures release_architectures deb
deb_architectures=() deb_cross_architectures=()
for arch in "${deb_release_architectures[@]}"; do
    [[ -z ${release_facts[deb/$arch/archive]:-} ]] || continue
    if [[ $arch == "$(dpkg --print-architecture)" ]]; then
        deb_architectures=("$arch" "${deb_architectures[@]}")
    else
        deb_architectures+=("$arch")
        deb_cross_architectures+=("$arch")
    fi
done

# No lintian tag but these: no bug exists for the first upload to close,
# and the others ask for a public homepage or repository, which the project
# lacks. A package of an archive's static program has four more: its
# copyright file holds the archive's notices, with the texts of the Apache
# licence and the LLVM exception that a binary must carry (Debian's own
# packages point to /usr/share/common-licenses, which has no LLVM
# exception), as their authors wrote them, one misspelling included; and
# its program is static-pie, a position-independent file that needs no
# library, which lintian takes for a shared library without its
# prerequisites.
lintian_unexpected() { # [architecture]: lintian's tags for that package on standard input: prints those not allowed
    local accepted=initial-upload-closes-no-bugs\|debian-watch-file-is-missing\|no-homepage-field\|upstream-metadata-file-is-missing
    [[ -z ${1:-} || -z ${release_facts[deb/$1/archive]:-} ]] ||
        accepted+=\|copyright-file-contains-full-apache-2-license\|copyright-not-using-common-license-for-apache2\|spelling-error-in-copyright\|shared-library-lacks-prerequisites
    grep -v -E "^[A-Z]: quadtwirl( source)?: ($accepted)( |\$)|^\$" || true
}

# A package is what its name says, unpacks, installs exactly its files with
# their modes and owners, has debhelper's control files alone (no
# maintainer script, no conffiles) with exactly its fields, a changelog
# whose first entry is its version's, and md5sums that hold; it holds a
# binary for its architecture, and that binary is hardened. hardening-check
# fails as a whole for control-flow integrity, which Debian 12's C start
# files cannot give yet, so each answer that matters is checked instead:
# for a static program made of an archive, those of its layout (musl has
# no fortified functions, and the archives' programs no stack protector).
# Prints the fault and fails at the first one; leaves the package unpacked
# in SCRATCH/unpacked-ARCH for whoever wants to run its binary.
package_fault() { # package debian-version architecture scratch-directory
    local deb=$1 debian_version=$2 arch=$3 unpacked=$4/unpacked-$3 name fields machine hardening feature wanted
    local -a wanted_features
    name=$(basename "$deb")
    fields=$(dpkg-deb -f "$deb" Package Version Architecture 2>&1) || {
        echo "$name: not a Debian package"
        return 1
    }
    [[ $(tr '\n' ' ' <<<"$fields") == "Package: quadtwirl Version: $debian_version Architecture: $arch " ]] || {
        echo "$name: is not that package"
        return 1
    }
    rm -rf "$unpacked"
    dpkg-deb -x "$deb" "$unpacked" 2>/dev/null && dpkg-deb -e "$deb" "$unpacked/DEBIAN" 2>/dev/null || {
        echo "$name: cannot be unpacked"
        return 1
    }
    fields=$(dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' | diff <(release_field deb "$arch" listing) - | sed -n '/^[<>]/p' | paste -s -d ' ')
    [[ -z $fields ]] || {
        echo "$name: does not install exactly its files, modes and owners: $fields"
        return 1
    }
    fields=$(cd "$unpacked/DEBIAN" && find . -mindepth 1 -maxdepth 1 -printf '%P\n' | LC_ALL=C sort | paste -s -d ' ')
    [[ $fields == "control md5sums" ]] || {
        echo "$name: holds control files of its own ($fields), not debhelper's control and md5sums alone"
        return 1
    }
    fields=$(sed -n 's/^\([A-Za-z-]*\):.*/\1/p' "$unpacked/DEBIAN/control" | paste -s -d ' ')
    wanted=$(release_field deb "$arch" fields | paste -s -d ' ')
    [[ $fields == "$wanted" ]] || {
        echo "$name: its control fields are $fields, not $wanted"
        return 1
    }
    fields=$(dpkg-deb -f "$deb" Depends)
    wanted=$(release_field deb "$arch" depends)
    [[ $fields == "$wanted" ]] || {
        echo "$name: depends on $fields, not $wanted"
        return 1
    }
    fields=$(gzip -dc "$unpacked/usr/share/doc/quadtwirl/changelog.Debian.gz" 2>/dev/null | head -n 1)
    [[ $fields == "quadtwirl ($debian_version) "* ]] || {
        echo "$name: its changelog's first entry is not of $debian_version: $fields"
        return 1
    }
    (cd "$unpacked" && md5sum -c --quiet DEBIAN/md5sums >/dev/null 2>&1) &&
        [[ $(cut -c 35- "$unpacked/DEBIAN/md5sums" | sort) == "$(cd "$unpacked" && find usr -type f | sort)" ]] || {
        echo "$name: its md5sums do not hold for the files it installs"
        return 1
    }
    machine=$(readelf -h "$unpacked/usr/bin/quadtwirl" 2>/dev/null | sed -n 's/^ *Machine: *//p') || true
    wanted=$(release_field deb "$arch" elf_machine)
    [[ $machine == *"$wanted"* ]] || {
        echo "$name: its binary is not a program for $arch"
        return 1
    }
    hardening=$(hardening-check "$unpacked/usr/bin/quadtwirl" 2>/dev/null || true)
    lines_into wanted_features release_field deb "$arch" hardening || return
    for feature in "${wanted_features[@]}"; do
        grep -q "^ $feature: yes" <<<"$hardening" || {
            echo "$name: hardening-check: $feature is not yes"
            return 1
        }
    done
}

# The Debian package of an archive's static program, for the
# architectures whose packages are not built from source: the files
# debhelper would install (the program, its page, the changelogs, and a
# copyright file that holds the licence and the notices of everything
# linked into the program), the control fields of debian/control, every
# time that of debian/changelog's first entry, packed by dpkg-deb as
# debhelper's are.
debian_control_field() { # field: its value in debian/control, the binary package's where both paragraphs give one
    awk -v field="$1" 'BEGIN { RS = ""; FS = "\n" }
        {
            for (i = 1; i <= NF; i++) {
                if (index($i, field ": ") != 1) continue
                value = substr($i, length(field) + 3)
                while (i < NF && $(i + 1) ~ /^[ \t]/) value = value "\n" $(++i)
                found = value
            }
        }
        END { if (found == "") exit 1; print found }' "$project_top/debian/control"
}
make_deb_of_archive() { # archive-file version architecture destination-directory
    local archive=$1 version=$2 arch=$3 dest=$4 dir from root field fields value timestamp
    dir=$(mktemp -d)
    from=$dir/$(basename "$archive" .tar.gz)
    root=$dir/root
    tar -xzf "$archive" -C "$dir" &&
        install -d -m 0755 "$root/DEBIAN" "$root/usr/bin" "$root/usr/share/doc/quadtwirl" "$root/usr/share/man/man1" &&
        install -m 0755 "$from/quadtwirl" "$root/usr/bin/" &&
        gzip -9n <"$from/quadtwirl.1" >"$root/usr/share/man/man1/quadtwirl.1.gz" &&
        gzip -9n <"$from/CHANGELOG" >"$root/usr/share/doc/quadtwirl/changelog.gz" &&
        gzip -9n <"$project_top/debian/changelog" >"$root/usr/share/doc/quadtwirl/changelog.Debian.gz" &&
        { cat "$from/LICENSE" && echo && cat "$from/THIRD-PARTY-NOTICES"; } >"$root/usr/share/doc/quadtwirl/copyright" &&
        find "$root" -type d -exec chmod 0755 {} + &&
        chmod 0644 "$root/usr/share/man/man1/quadtwirl.1.gz" "$root/usr/share/doc/quadtwirl/"* &&
        (cd "$root" && find usr -type f | LC_ALL=C sort | xargs md5sum >DEBIAN/md5sums) &&
        chmod 0644 "$root/DEBIAN/md5sums" || {
        rm -rf "$dir"
        return 1
    }
    # Those of a package of an archive, whatever its architecture: the
    # earlier version of the repositories' has packages of this kind for
    # the architectures built from source too.
    lines_into fields release_query 'kind("deb").of_archive.fields[]' || {
        rm -rf "$dir"
        return 1
    }
    for field in "${fields[@]}"; do
        case $field in
        Version) value=$version-$(release_number) ;;
        Architecture) value=$arch ;;
        Installed-Size) value=$(cd "$root" && find usr -printf '%y %s\n' |
            awk '{ total += $1 == "f" ? int(($2 + 1023) / 1024) : 1 } END { print total }') ;;
        *) value=$(debian_control_field "$field") || {
            echo "debian/control gives no $field" >&2
            rm -rf "$dir"
            return 1
        } ;;
        esac
        echo "$field: $value"
    done >"$root/DEBIAN/control"
    chmod 0644 "$root/DEBIAN/control"
    timestamp=$(cd "$project_top" && dpkg-parsechangelog -S Timestamp) &&
        find "$root" -exec touch -h -d "@$timestamp" {} + &&
        SOURCE_DATE_EPOCH=$timestamp dpkg-deb --root-owner-group -Zxz --build "$root" \
            "$dest/$(release_file deb "$version" "$arch")" >"$dir/log" 2>&1 || {
        cat "$dir/log" >&2
        rm -rf "$dir"
        return 1
    }
    rm -rf "$dir"
}

make_deb() { # architecture: the package built above, which lintian passes
    local unexpected
    unexpected=$(lintian --pedantic --display-info --display-experimental "$work/deb-$1"/*.changes | lintian_unexpected "$1")
    [[ -z $unexpected ]] || die "lintian, for $1:"$'\n'"$unexpected"
    cp "$work/deb-$1/$(file_of deb "$1")" "$release/"
}

# The packages built from source, each in the background from a clone of
# this commit (or, in a tree unpacked from the source archive, that
# archive unpacked again): this machine's with its tests, the others
# cross-built.
build_deb_packages() {
    local arch
    for arch in "${deb_architectures[@]}"; do
        start "deb-$arch" debian_package "$arch"
    done
}
debian_package() { # architecture: the binary package from a clone of this commit
    local arch=$1 clone=$work/deb-$1/quadtwirl
    if in_clone; then
        git clone -q "$top" "$clone"
    else
        mkdir -p "${clone%/*}" && tar -xzf "$QUADTWIRL_SOURCE_ARCHIVE" -C "${clone%/*}" && mv -T "${clone%/*}/quadtwirl-$version" "$clone"
    fi
    cd "$clone" || return
    # A package's files carry the time of its changelog entry, as Debian
    # builds it, not the commit's.
    unset SOURCE_DATE_EPOCH
    if [[ $arch == "$(dpkg --print-architecture)" && -z $rebuild ]]; then
        dpkg-buildpackage -us -uc -b -j"$jobs"
    else
        DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -b -a "$arch" -Pnocheck -j"$jobs"
    fi
}

# dpkg sets the packages' file times to the changelog entry's only where
# they are later: an entry dated after the build leaves them the build's.
deb_build_fault() { # what keeps the packages from being built as they should, if anything
    (($(cd "$project_top" && dpkg-parsechangelog -S Timestamp) <= $(date +%s))) ||
        echo "debian/changelog's first entry is dated later than now: the packages' files would carry the time of the build"
}

# A Debian package is its ar members and nothing after the last, each of
# its xz members one stream with no padding: what lies past a format's end
# is read by some tools and not by others.
deb_bounds_fault() { # package scratch: what lies outside its members' ends, if anything
    local sizes expected member streams
    sizes=$(ar tv -- "$1" 2>/dev/null | awk '{ print $3 }') || {
        echo "is not an ar archive"
        return 0
    }
    expected=$(awk '{ total += 60 + $1 + $1 % 2 } END { print total + 8 }' <<<"$sizes")
    (($(stat -c %s -- "$1") >= expected)) || {
        echo "cannot be unpacked: it ends $((expected - $(stat -c %s -- "$1"))) bytes before its last member does"
        return 0
    }
    (($(stat -c %s -- "$1") == expected)) || {
        echo "holds $(($(stat -c %s -- "$1") - expected)) bytes after its last member"
        return 0
    }
    mkdir -p "$2" && (cd "$2" && ar x -- "$1") || {
        echo "cannot be unpacked"
        return 0
    }
    for member in "$2"/*.xz; do
        [[ -e $member ]] || continue
        streams=$(xz --robot --list -- "$member" 2>/dev/null | awk -F '\t' '$1 == "file" { print $2, $8 }') || true
        [[ $streams == "1 0" ]] || echo "its ${member##*/} is not one xz stream and nothing else (streams, padding: ${streams:-unreadable})"
    done | head -n 1
}

check_deb_packages() { # architecture...
    local arch fault archive name
    for arch; do
        name=$(file_of deb "$arch")
        fault=$(deb_bounds_fault "$dir/$name" "$checking/deb-members-$arch")
        [[ -z $fault ]] || die "$name: $fault"
        fault=$(package_fault "$dir/$name" "$version-$(release_number)" "$arch" "$checking") || die "$fault"
        archive=$(release_archive_of deb "$arch")
        [[ -z $archive ]] || {
            unpack_archive "$archive"
            same_as_archive deb "$name" "$checking/unpacked-$arch" "$archive"
        }
    done
}

# lintian takes its time, mostly waiting: it reads the packages while the
# rest is checked, each apart, as its tags do not say which architecture's
# package they are of. The tags judge, whatever their level: its status
# (--fail-on none) says only whether it could read the package.
start_lintian() { # architecture...
    local arch
    for arch; do
        start_noting_status "$checking/lintian-$arch.status" \
            lintian --pedantic --display-info --display-experimental --fail-on none "$dir/$(file_of deb "$arch")" \
            >"$checking/lintian-$arch" 2>"$checking/lintian-$arch.log"
        # shellcheck disable=SC2004 # the keys of an associative array
        started[lintian-$arch]=$!
    done
}
check_lintian() { # architecture...
    local arch status fault
    for arch; do
        noted_status status "${started[lintian-$arch]}" "$checking/lintian-$arch.status"
        unset "started[lintian-$arch]"
        ((status == 0)) ||
            die "lintian cannot read $(file_of deb "$arch"): $(tail -n 3 "$checking/lintian-$arch.log" | tr '\n' ' ')"
        fault=$(lintian_unexpected "$arch" <"$checking/lintian-$arch" | paste -s -d ';')
        [[ -z $fault ]] || die "lintian: $(file_of deb "$arch"): $fault"
    done
}

# Each Debian package's program, a static one on the oldest processor its
# archive serves.
check_deb_conversions() { # architecture...
    local arch name emulator archive
    for arch; do
        name=$(file_of deb "$arch")
        [[ -d $checking/unpacked-$arch ]] || dpkg-deb -x "$dir/$name" "$checking/unpacked-$arch" || die "$name: cannot be unpacked"
        emulator=()
        archive=$(release_archive_of deb "$arch")
        if [[ -n $archive ]]; then
            lines_into emulator oldest_processor_emulator "$(archive_preset "$archive")"
        elif [[ $arch != "$(dpkg --print-architecture)" ]]; then
            read -r -a emulator <<<"$(release_field deb "$arch" emulator)"
        fi
        (cd "$checking" && converts "the binary of $name" "${emulator[@]}" "$checking/unpacked-$arch/usr/bin/quadtwirl" &&
            refuses "the binary of $name" "${emulator[@]}" "$checking/unpacked-$arch/usr/bin/quadtwirl") || exit 1
    done
}

check_deb_remade() { remade_packages deb "$@"; }

repository_validity_seconds() { # how long a Release is valid: QUADTWIRL_REPOSITORY_VALIDITY, a time date reads, or 7 days
    local seconds
    seconds=$(date -u -d "1970-01-01 00:00:00 UTC + ${QUADTWIRL_REPOSITORY_VALIDITY:-7 days}" +%s 2>/dev/null) && ((seconds > 0)) || {
        echo "QUADTWIRL_REPOSITORY_VALIDITY (${QUADTWIRL_REPOSITORY_VALIDITY:-}) is not a time such as \"7 days\"" >&2
        return 1
    }
    echo "$seconds"
}
# The suite's Release, dated now and valid until its validity ends, of the
# indices there, signed in both forms apt reads.
apt_release_signed() { # suite description
    local suite=$1 validity arches
    validity=$(repository_validity_seconds)
    arches=$(cd "$suite/main" && find . -mindepth 1 -maxdepth 1 -name 'binary-*' -printf '%P\n' | sed 's/^binary-//' | sort | paste -s -d ' ')
    rm -f "$suite/"{Release,InRelease,Release.gpg}
    (cd "$suite" && apt-ftparchive -o APT::FTPArchive::Release::Origin=quadtwirl \
        -o APT::FTPArchive::Release::Label=quadtwirl -o APT::FTPArchive::Release::Suite="$repository_suite" \
        -o APT::FTPArchive::Release::Codename="$repository_suite" -o APT::FTPArchive::Release::Architectures="$arches" \
        -o APT::FTPArchive::Release::Components=main -o APT::FTPArchive::Release::Description="$2" \
        -o APT::FTPArchive::Release::ValidTime="$validity" release . >"$suite/../Release")
    mv "$suite/../Release" "$suite/Release"
    signing_gpg --yes --local-user "$QUADTWIRL_SIGNING_KEY!" --clearsign --output "$suite/InRelease" -- "$suite/Release"
    sign_openpgp "$suite/Release.gpg" "$suite/Release" --armor
}
# The Release signed again, dated now, its packages and indices as they are.
renew_apt() { # repositories
    local suite=$1/apt/dists/$repository_suite description
    description=$(sed -n 's/^Description: //p' "$suite/Release")
    apt_release_signed "$suite" "${description:-quadtwirl}"
}

# apt's repository as apt meets it: its Release signed in both forms by
# the key given, dated no later than now and valid still; each index the
# Release names, with its SHA-256, and no other; each index naming
# packages of its architecture alone, each in the pool with its SHA-256;
# each package in the pool named by the index of its architecture.
check_repository_apt() {
    local apt=$repositories_top/apt suite=dists/$repository_suite file now value seconds field listed indexed arch name digest
    for file in Release InRelease Release.gpg; do
        [[ -f $apt/$suite/$file ]] || die "apt/$suite/$file is missing"
    done
    repository_verified "$apt/$suite/Release.gpg" "$apt/$suite/Release"
    gpgv --keyring "$repository_keyring" --output "$checking/InRelease" -- "$apt/$suite/InRelease" >/dev/null 2>&1 ||
        die "apt/$suite/InRelease: is not signed by the key given"
    cmp -s "$checking/InRelease" "$apt/$suite/Release" || die "apt/$suite/InRelease: signs another text than Release"
    now=$(date +%s)
    for field in Date Valid-Until; do
        value=$(sed -n "s/^$field: //p" "$apt/$suite/Release")
        [[ -n $value ]] && seconds=$(date -d "$value" +%s 2>/dev/null) ||
            die "apt/$suite/Release has no $field: a client could not tell a frozen repository from a quiet one"
        if [[ $field == Date ]]; then
            ((seconds <= now)) || die "apt/$suite/Release is dated $value, after now"
        else
            ((seconds > now)) || die "apt/$suite/Release expired on $value: packaging/dist --renew signs it again"
        fi
    done
    listed=$(sed -n '/^SHA256:$/,/^[^ ]/s/^ \([0-9a-f]\{64\}\) *[0-9]* \(.*\)$/\1  \2/p' "$apt/$suite/Release")
    file=$(cd "$apt/$suite" && sha256sum -c --quiet <<<"$listed" 2>/dev/null | sed -n 's/: FAILED.*$//p' | head -n 1) || true
    [[ -z $file ]] || die "apt/$suite/$file: is not the index the Release names, with its SHA-256, or is missing"
    file=$(comm -23 <(cd "$apt/$suite" && find main -type f | sort) <(cut -c 67- <<<"$listed" | sort) | head -n 1)
    [[ -z $file ]] || die "apt/$suite/$file: is an index the Release does not name"
    indexed=$checking/indexed
    : >"$indexed"
    for file in "$apt/$suite"/main/binary-*/Packages; do
        arch=${file%/Packages} arch=${arch##*/binary-}
        [[ -f $file.gz ]] && cmp -s <(gzip -dc -- "$file.gz") "$file" || die "apt/$suite/main/binary-$arch/Packages.gz: is not Packages, compressed"
        # Each package: the architecture the index gives it, its file and
        # its SHA-256; apt installs what the file is, whatever the index says.
        while read -r field name digest; do
            [[ -f $apt/$name && $(sha256sum -- "$apt/$name" | cut -d ' ' -f 1) == "$digest" ]] ||
                die "apt/$suite/main/binary-$arch/Packages names $name, which the pool lacks, or holds with another SHA-256"
            [[ $field == "$arch" || $field == all ]] ||
                die "apt/$suite/main/binary-$arch/Packages names $name as a package of $field, not of $arch"
            field=$(dpkg-deb -f -- "$apt/$name" Architecture 2>/dev/null) || die "apt/$name: is not a Debian package"
            [[ $field == "$arch" || $field == all ]] ||
                die "apt/$suite/main/binary-$arch/Packages names $name, a package of $field, not of $arch"
            echo "$name $arch" >>"$indexed"
        done < <(awk '/^Architecture: / { a = $2 } /^Filename: / { f = $2 } /^SHA256: / { s = $2 }
            /^$/ { if (f != "") print a, f, s; a = f = s = "" } END { if (f != "") print a, f, s }' "$file")
    done
    while IFS= read -r -d '' name; do
        arch=$(dpkg-deb -f -- "$apt/$name" Architecture 2>/dev/null) || die "apt/$name: is not a Debian package"
        awk -v name="$name" -v arch="$arch" '$1 == name && (arch == "all" || $2 == arch) { found = 1 } END { exit !found }' "$indexed" ||
            die "apt/$name: no index of $arch names it"
    done < <(cd "$apt" && find pool -type f -printf '%p\0')
}

# apt's repository: every version's packages in its pool, an index of
# each architecture of every version there; Release, valid for as long as
# QUADTWIRL_REPOSITORY_VALIDITY says (7 days, unless it names another
# time), so that a client can tell a frozen repository, or genuine older
# metadata replayed, from a quiet one: packaging/dist --renew signs it
# again before then; and the deb822 file that adds it.
repository_apt() { # packages-directory version directory address
    local from=$1 version=$2 to=$3 address=$4 arch arches=() suite=$3/apt/dists/$repository_suite
    mkdir -p "$to/apt/pool/main/q/quadtwirl"
    published_into "$to/apt/pool/main/q/quadtwirl" "$from"/*.deb
    lines_into arches release_architectures deb
    for arch in "${arches[@]}"; do
        mkdir -p "$suite/main/binary-$arch"
        (cd "$to/apt" && apt-ftparchive --arch "$arch" packages pool) >"$suite/main/binary-$arch/Packages"
        gzip -9nkf "$suite/main/binary-$arch/Packages"
    done
    apt_release_signed "$suite" "quadtwirl $version"
    printf 'Types: deb\nURIs: %s/apt\nSuites: %s\nComponents: main\nSigned-By: /etc/apt/keyrings/quadtwirl.gpg\n' \
        "$address" "$repository_suite" >"$to/quadtwirl.sources"
}
