# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2034,SC2154 # what it sets, the scripts that source it use; what they set, it uses
# The Windows installer of the zip's program, signed with Authenticode;
# its check.
msi_module=$packaging_dir/kinds/msi
# It is made of the zip's files by wixl from quadtwirl.wxs beside this,
# with the Environment table added that wixl cannot write. Its product and
# package codes are derived from the version, and its times are the
# commit's, which neither wixl nor msibuild takes from SOURCE_DATE_EPOCH:
# the summary's, and the files' in its cabinet, whatever times the files
# were given (a zip keeps them to two seconds).
msi_upgrade_code=$(sed -n 's/.* UpgradeCode="\([^"]*\)".*/\1/p' "$msi_module/quadtwirl.wxs")
msi_code() { # what version: the GUID of that code, in upper case
    /usr/bin/python3 -c 'import sys, uuid; print(str(uuid.uuid5(uuid.UUID(sys.argv[1]), sys.argv[2])).upper())' \
        "$msi_upgrade_code" "$1 $2"
}
# The PATH entry: the folder goes first, as Windows Installer takes it out
# again leaving every other byte of the value as it was ("=" sets, "-"
# removes on uninstall, "*" of the system's environment).
msi_environment_table='Environment	Name	Value	Component_
s72	l255	L255	s72
Environment	Environment
PATH	=-*PATH	[INSTALLDIR];[~]	Program'
make_msi() { # zip-file version architecture destination-directory
    local zip=$1 version=$2 arch=$3 dest=$4 dir msi when platform sources file
    dir=$(mktemp -d)
    msi=$dir/$(release_file msi "$version" "$arch") &&
        platform=$(release_field msi "$arch" wixl) &&
        lines_into sources release_field msi "$arch" sources || {
        rm -rf "$dir"
        return 1
    }
    when=$(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')
    echo "$msi_environment_table" >"$dir/Environment.idt"
    mkdir "$dir/zip" "$dir/files"
    (cd "$dir/zip" && unzip -q "$zip") || {
        rm -rf "$dir"
        return 1
    }
    for file in "${sources[@]}"; do
        cp "$dir/zip/$(basename "$zip" .zip)/$file" "$dir/files/" || {
            rm -rf "$dir"
            return 1
        }
    done
    touch -d "@$SOURCE_DATE_EPOCH" "$dir/files/"*
    (cd "$dir/files" && TZ=UTC faketime -f "$when" wixl -a "$platform" -D Version="$version" \
        -D ProductCode="$(msi_code product "$version")" -o "$msi" "$msi_module/quadtwirl.wxs") \
        >"$dir/log" 2>&1 &&
        TZ=UTC faketime -f "$when" msibuild "$msi" -i "$dir/Environment.idt" \
            -s "quadtwirl $version" "quadtwirl developers" "$platform;1033" "{$(msi_code package "$version")}" >>"$dir/log" 2>&1 &&
        mv "$msi" "$dest/" || {
        cat "$dir/log" >&2
        rm -rf "$dir"
        return 1
    }
    rm -rf "$dir"
}

# Signed as made again of the zip, whose program is signed by then.
sign_msi() { # installer
    local arch_list arch made=$work/signed-msi
    lines_into arch_list release_architectures msi
    for arch in "${arch_list[@]}"; do
        [[ $(basename "$1") == "$(file_of msi "$arch")" ]] || continue
        mkdir -p "$made"
        make_msi "$release/$(file_of archive "$(release_archive_of msi "$arch")")" "$version" "$arch" "$made"
        sign_authenticode "$made/$(basename "$1")"
        mv -- "$made/$(basename "$1")" "$1"
    done
}

check_msi_packages() { # architecture...
    local arch name archive from properties field platform tree listing fault file installed sources i
    for arch; do
        name=$(file_of msi "$arch")
        archive=$(release_field msi "$arch" archive)
        platform=$(release_field msi "$arch" wixl)
        unpack_archive "$archive"
        from=$unpacked/$(archive_directory "$archive" "$version")
        properties=$(msiinfo export "$dir/$name" Property 2>/dev/null | tr -d '\r') || die "$name: not a Windows installer"
        for field in "ProductName	quadtwirl" "ProductVersion	$version" "Manufacturer	quadtwirl developers" \
            "UpgradeCode	{$msi_upgrade_code}" "ALLUSERS	1"; do
            grep -q -x -F "$field" <<<"$properties" || die "$name: its properties lack \"${field/	/ = }\""
        done
        msiinfo suminfo "$dir/$name" 2>/dev/null | grep -q -x -F "Template: $platform;1033" ||
            die "$name: is not an installer for $platform"
        [[ $(msiinfo export "$dir/$name" Environment 2>/dev/null | tr -d '\r') == "$msi_environment_table" ]] ||
            die "$name: does not put its folder first on the system PATH, to come out on uninstall"
        tree=$checking/$name
        mkdir "$tree" && listing=$(msiextract -C "$tree" "$dir/$name" 2>/dev/null | sort) || die "$name: cannot be unpacked"
        fault=$(listing_fault "$(release_field msi "$arch" listing)" "$listing")
        [[ -z $fault ]] || die "$name: does not install exactly its files: $fault"
        # Each file it installs is the zip's file of the same place in the list.
        lines_into installed release_field msi "$arch" listing
        lines_into sources release_field msi "$arch" sources
        ((${#installed[@]} == ${#sources[@]})) ||
            die "packaging/release.json gives the msi ${#installed[@]} files to install, of ${#sources[@]} of the zip"
        for i in "${!sources[@]}"; do
            file=${sources[i]}
            cmp -s "$tree/${installed[i]}" "$from/$file" || die "$name: its $file is not that of $(file_of archive "$archive")"
        done
        # Every table and row, and the summary: what it runs, writes to the
        # registry, installs as a service, on what conditions, where.
        fault=$(fact_fault "its summary" "$(expected_lines msi "$arch" summary "package_code={$(msi_code package "$version")}" \
            "created=$(date -u -d "@$SOURCE_DATE_EPOCH" '+%a %b %e %H:%M:%S %Y')")" \
            "$(msiinfo suminfo "$dir/$name" 2>/dev/null)")
        [[ -z $fault ]] || die "$name: $fault"
        fault=$(fact_fault "its database" "$(expected_lines msi "$arch" database "product_code={$(msi_code product "$version")}" \
            "upgrade_code={$msi_upgrade_code}" "environment=$(tail -n 1 <<<"$msi_environment_table")")" \
            "$("$msi_module/msi-database" "$dir/$name" "$tree")")
        [[ -z $fault ]] || die "$name: $fault"
    done
}

# rpmlint, with the settings that list what it reports and the project
# accepts, and why.

check_msi_remade() { remade_packages msi "$@"; }
