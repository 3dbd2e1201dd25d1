# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2034,SC2154 # what it sets, the scripts that source it use; what they set, it uses
# The RPM packages of the archives' static programs, signed in place with
# OpenPGP; their check, and the repository of dnf and zypper.
rpm_module=$packaging_dir/kinds/rpm
# The package of an archive, by rpmbuild from the recipe beside this; its
# changelog entry is debian/changelog's first, in rpm's form, and its
# licence every one the archive's program is under.
rpm_recipe=$rpm_module/quadtwirl.rpm.in
make_rpm() { # archive-file version architecture destination-directory
    local archive=$1 version=$2 arch=$3 dest=$4 release name build_root timestamp licences
    release=$(release_number) && name=$(release_file rpm "$version" "$arch") &&
        licences=$(archive_licences "$archive" | licence_expression) || return
    build_root=$(mktemp -d)
    mkdir "$build_root/SOURCES" && cp "$archive" "$build_root/SOURCES/" &&
        timestamp=$(cd "$project_top" && dpkg-parsechangelog -S Timestamp) &&
        { echo "* $(LC_ALL=C date -u -d "@$timestamp" '+%a %b %d %Y') $(cd "$project_top" && dpkg-parsechangelog -S Maintainer)" \
        "- $(cd "$project_top" && dpkg-parsechangelog -S Version)" &&
            (cd "$project_top" && dpkg-parsechangelog -S Changes) | sed -n -e 's/^  \* /- /p' -e 's/^    /  /p'; } \
            >"$build_root/SOURCES/changelog" &&
        rpmbuild -bb --quiet --target "$arch" --define "_topdir $build_root" --define "package_version $version" \
            --define "package_release $release" --define "archive $(basename "$archive" .tar.gz)" \
            --define "licences $licences" \
            "$rpm_recipe" >"$build_root/log" 2>&1 &&
        mv "$build_root/RPMS/$arch/$name" "$dest/" || {
        cat "$build_root/log" >&2
        rm -rf "$build_root"
        return 1
    }
    rm -rf "$build_root"
}

# In place: only the signature header changes, so the header's and the
# payload's digests stay those of the unsigned build. rpm on Debian names
# a gpg2 that Debian lacks.
sign_rpm() { # package
    local said
    # What it says of the terminal it does not need, unless it fails.
    said=$(rpmsign --define "__gpg $(command -v gpg)" --define "_gpg_path $QUADTWIRL_GNUPGHOME" \
        --define "_gpg_name $QUADTWIRL_SIGNING_KEY!" --addsign "$1" 2>&1) || {
        echo "$said" >&2
        return 1
    }
}

# What an RPM's header says it needs, gives, replaces and runs, and of
# what kind it is, a fact a line as packaging/release.json's "header"
# writes them: every kind of dependency, trigger, file trigger and
# script, the Epoch, the OS, the payload's format and compressor (rpm
# 4.14, of RHEL 8 and openSUSE Leap 15, reads no zstd), each file's flags
# and capabilities.
rpm_header_query='Epoch: %{EPOCH}\nOs: %{OS}\nPayload: %{PAYLOADFORMAT} %{PAYLOADCOMPRESSOR} %{PAYLOADFLAGS}\n'
for script in PREIN POSTIN PREUN POSTUN PRETRANS POSTTRANS VERIFYSCRIPT; do
    rpm_header_query+="%|$script?{Script: $script\n}:{}|"
done
rpm_header_query+='[Trigger: %{TRIGGERCONDS}\n][File trigger: %{FILETRIGGERNAME}\n][Transaction file trigger: %{TRANSFILETRIGGERNAME}\n]'
rpm_header_query+='[File: %{FILENAMES} flags=%{FILEFLAGS:fflags} capabilities=%{FILECAPS}\n]'
rpm_header_query+='[Provides: %{PROVIDENEVRS}\n][Requires: %{REQUIRENEVRS}\n][Conflicts: %{CONFLICTNEVRS}\n]'
rpm_header_query+='[Obsoletes: %{OBSOLETENEVRS}\n][Recommends: %{RECOMMENDNEVRS}\n][Suggests: %{SUGGESTNEVRS}\n]'
rpm_header_query+='[Supplements: %{SUPPLEMENTNEVRS}\n][Enhances: %{ENHANCENEVRS}\n]'

check_rpm_packages() { # architecture...
    local arch name archive fields listing fault tree release licences
    release=$(release_number)
    for arch; do
        name=$(file_of rpm "$arch")
        archive=$(release_field rpm "$arch" archive)
        unpack_archive "$archive"
        licences=$(licences_of "$archive" | licence_expression)
        fields=$(in_release rpm -qp --qf '%{NAME} %{VERSION} %{RELEASE} %{ARCH} %{LICENSE}' "./$name" 2>/dev/null) ||
            die "$name: not an RPM package"
        [[ $fields == "quadtwirl $version $release $arch $licences" ]] ||
            die "$name: is $fields (name, version, release, architecture, licence), not quadtwirl $version $release $arch $licences"
        in_release rpm -K --nosignature "./$name" >/dev/null 2>&1 || die "$name: its digests do not hold"
        fault=$("$rpm_module/signature-header" "$dir/$name") || die "$name: its signature header cannot be read"
        [[ -z $fault ]] || die "$name: $fault"
        fields=$(in_release rpm -qp --qf '[%{CHANGELOGNAME}\n]' "./$name" 2>/dev/null | head -n 1)
        [[ $fields == *" - $version-$release" ]] || die "$name: its changelog's first entry is not of $version-$release: $fields"
        listing=$(in_release rpm -qp --qf '[%{FILEMODES:perms} %{FILEUSERNAME}/%{FILEGROUPNAME} %{FILENAMES}\n]' "./$name" 2>/dev/null)
        fault=$(listing_fault "$(release_field rpm "$arch" listing)" "$listing")
        [[ -z $fault ]] || die "$name: does not install exactly its files, modes and owners: $fault"
        fault=$(in_release rpm -qp --requires --scripts --triggers "./$name" 2>/dev/null | { grep -v '^rpmlib(' || true; } | paste -s -d ' ')
        [[ -z $fault ]] || die "$name: needs or runs more than its files: $fault"
        tree=$checking/$name
        mkdir "$tree" && rpm2cpio "$dir/$name" 2>/dev/null | (cd "$tree" && cpio -idm --quiet 2>/dev/null) ||
            die "$name: cannot be unpacked"
        same_as_archive rpm "$name" "$tree" "$archive"
        fault=$(fact_fault "its header" "$(expected_lines rpm "$arch" header)" \
            "$(in_release rpm -qp --qf "$rpm_header_query" "./$name" 2>/dev/null)")
        [[ -z $fault ]] || die "$name: $fault"
    done
}

# rpmlint, with the settings that list what it reports and the project
# accepts, and why.
check_rpmlint() { # architecture...
    local rpms=() arch fault
    for arch; do
        rpms+=("$dir/$(file_of rpm "$arch")")
    done
    fault=$(rpmlint -c "$rpm_module/rpmlint.toml" "${rpms[@]}" 2>&1) &&
        grep -q ' 0 errors, 0 warnings' <<<"$fault" ||
        die "rpmlint: $(grep -E '^[^ ]+: [EW]: ' <<<"$fault" | paste -s -d ';')"
}

check_rpm_remade() { remade_packages rpm "$@"; }

# dnf's and zypper's repository as they meet it: repomd.xml signed by the
# key given, each file it names of the SHA-256 it gives; each package the
# metadata names of its own architecture, and signed by the key given;
# each RPM there named.
check_repository_rpm() {
    local repo=$repositories_top/rpm index arch name digest verdict
    [[ -f $repo/repodata/repomd.xml.asc ]] || die "rpm/repodata/repomd.xml.asc is missing"
    repository_verified "$repo/repodata/repomd.xml.asc" "$repo/repodata/repomd.xml"
    index=$("$rpm_module/repository-index" "$repo" 2>&1) || die "rpm: $index"
    mkdir -p "$checking/rpmdb"
    rpmkeys --dbpath "$checking/rpmdb" --import "$repository_keyring.asc" || die "rpmkeys cannot import the key given"
    while read -r arch name digest; do
        [[ $(cd "$repo" && rpm -qp --qf '%{ARCH}' -- "./$name" 2>/dev/null) == "$arch" ]] ||
            die "rpm: the metadata names $name for $arch, which it is not of"
        verdict=$(cd "$repo" && rpmkeys --dbpath "$checking/rpmdb" --checksig -- "./$name" 2>&1) || true
        [[ $verdict == *": digests signatures OK" ]] || die "rpm/$name: is not signed by the key given: $(tail -n 1 <<<"${verdict#./}")"
    done <<<"$index"
    name=$(comm -23 <(cd "$repo" && find . -maxdepth 1 -type f -name '*.rpm' -printf '%P\n' | sort) <(cut -d ' ' -f 2 <<<"$index" | sort) | head -n 1)
    [[ -z $name ]] || die "rpm/$name: the metadata does not name it"
}

# dnf's and zypper's repository: every version's RPM, repomd.xml signed,
# and the .repo file that adds it, whose metadata dnf takes again after 6
# hours (rather than its default 48), so that its users see an upgrade
# within them.
repository_rpm() { # packages-directory version directory address
    local from=$1 to=$3 address=$4
    mkdir -p "$to/rpm"
    published_into "$to/rpm" "$from"/*.rpm
    createrepo_c --quiet --update "$to/rpm" >/dev/null
    sign_openpgp "$to/rpm/repodata/repomd.xml.asc" "$to/rpm/repodata/repomd.xml" --armor
    printf '[quadtwirl]\nname=quadtwirl\nbaseurl=%s/rpm\nenabled=1\ngpgcheck=1\nrepo_gpgcheck=1\ngpgkey=%s/quadtwirl-signing-key.asc\nmetadata_expire=6h\n' \
        "$address" "$address" >"$to/quadtwirl.repo"
}
