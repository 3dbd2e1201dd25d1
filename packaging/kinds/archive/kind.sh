# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2034,SC2154 # what it sets, the scripts that source it use; what they set, it uses
# The archives users download, one of each release build of
# CMakePresets.json: a static Linux program, the Windows program and the
# macOS one of two slices, each with its documents; the Windows program
# signed with Authenticode; their check.
archive_module=$packaging_dir/kinds/archive
# What CMakePresets.json says of them: the static Linux binaries, each
# named by the triple it was built for and its preset's name, whose
# workflow builds it and runs the whole suite; the builds that check an
# archived one (the ARM binary under a later processor, the x86 one
# natively, where its SSE2 copy runs), each making that build again; the
# Windows and the two macOS builds (packaging/dist makes sure there are
# those); every archive.
declare -a linux_targets checking_presets archives macos_presets
lines_into linux_targets presets_where '.archive and .elf'
lines_into checking_presets presets_where '.checks'
lines_into archives release_architectures archive
declare -A checked_target
for preset in "${checking_presets[@]}"; do
    checked_target[$preset]=$(preset_field "$preset" checks)
done
windows_target=$(presets_where '.runtime == "mingw"')
lines_into macos_presets presets_where '.archive == "macos"'
# The oldest macOS that the slices are built for (Zig's target names it),
# which the README states.
macos_minimum=$(jq -r --arg name "${macos_presets[0]:-}" '.configurePresets[] | select(.name == $name) |
    .cacheVariables.ZIG_TARGET | capture("macos\\.(?<version>[0-9.]+)$").version' "$presets_file")
archives_fault() { # what keeps the presets from making the archives, if anything
    [[ $windows_target != *$'\n'* && -n $windows_target ]] || echo "CMakePresets.json names no one Windows archive"
    ((${#macos_presets[@]} == 2)) || echo "CMakePresets.json names ${#macos_presets[@]} macOS presets, not 2"
}

# The files of each archive: the program, the manual page (also as HTML,
# for systems without man), the documents, the notices of what the program
# holds of others' software, in the Windows and macOS archives the notes on
# that system.
archive_files() { # archive
    printf '%s\n' CHANGELOG LICENSE README.md THIRD-PARTY-NOTICES "$(program_of "$1")" quadtwirl.1 quadtwirl.1.html
    platform_notes "$1"
}
platform_notes() { # archive: the notes on its system, docs/NAME.md in the source, if it has any
    case $1 in
    "$windows_target") echo windows.md ;;
    macos) echo macos.md ;;
    esac
}
program_of() { # archive
    if [[ $1 == "$windows_target" ]]; then echo quadtwirl.exe; else echo quadtwirl; fi
}

# Packs the directory STAGE/NAME as the release packs its archives: a zip,
# or a tar sorted by name, owned by root without names (unless other owner
# options are given), every time SOURCE_DATE_EPOCH, gzip without a name or
# time.
pack_archive() { # stage name file [tar owner options...]
    local stage=$1 name=$2 file=$3
    shift 3
    (($#)) || set -- --owner=0 --group=0 --numeric-owner
    case $file in
    *.zip)
        rm -f "$file"
        (cd "$stage" && find "$name" | sort | zip -q -X -y -9 -@ "$file")
        ;;
    *.tar.gz)
        tar -C "$stage" --sort=name --format=gnu "$@" --mtime="@$SOURCE_DATE_EPOCH" -cf - "$name" |
            gzip -9n >"$file"
        ;;
    *)
        echo "$file: an archive of a format pack_archive does not make" >&2
        return 1
        ;;
    esac
}

# The licences of an archive's program, as its notices list them (which
# packaging/bill-of-materials writes from the toolchains): quadtwirl's own,
# ISC, then that of every library it holds, each once, one SPDX expression
# a line. A package of the program declares them all.
archive_licences() { # archive-file
    local notices
    notices=$(tar -xzOf "$1" --wildcards '*/THIRD-PARTY-NOTICES') || return
    { echo ISC && sed -n 's/^- .* (\([^()]*\)), from .*$/\1/p' <<<"$notices"; } | awk '!seen[$0]++'
}
licence_expression() { # licences, one a line, on standard input: the SPDX expression of them all, as an RPM names it
    sed ':a;N;$!ba;s/\n/ AND /g'
}

make_archive() { # archive: staged and packed; the macOS one of both slices
    local binary=build-$1/quadtwirl
    if [[ $1 == "$windows_target" ]]; then
        binary=build-$1/quadtwirl.exe
    elif [[ $1 == macos ]]; then
        local slices=() preset
        for preset in "${macos_presets[@]}"; do
            slices+=("build-$preset/quadtwirl")
        done
        mkdir -p "$work/universal"
        "$lipo" -create "${slices[@]}" -output "$work/universal/quadtwirl"
        binary=$work/universal/quadtwirl
    fi
    fill_archive_tree "$1" "$binary"
    pack_archive "$work/trees" "$(archive_directory "$1" "$version")" "$release/$(file_of archive "$1")"
}

# Each archive holds one directory: its files, owned by root, sorted, every
# time the commit's; the Markdown with links only to what is beside it.
fill_archive_tree() { # archive binary: the archive's directory, filled
    local dir files notes
    dir=$work/trees/$(archive_directory "$1" "$version")
    mkdir -p "$dir"
    lines_into files archive_files "$1"
    cp "$2" "$dir/"
    cp build/quadtwirl.1 build/quadtwirl.1.html LICENSE CHANGELOG "$dir/"
    packaging/markdown-links --archive README.md "${files[@]}" >"$dir/README.md"
    notes=$(platform_notes "$1")
    [[ -z $notes ]] || packaging/markdown-links --archive "docs/$notes" "${files[@]}" >"$dir/$notes"
    packaging/bill-of-materials notices "$1" >"$dir/THIRD-PARTY-NOTICES"
    chmod 0755 "$dir" "$dir/$(basename "$2")"
    find "$dir" -type f ! -name "$(basename "$2")" -exec chmod 0644 {} +
    find "$dir" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# The Windows program, signed before its zip is packed again (the tree
# the bill of materials reads holds it), and the installer made again of
# that zip, then signed.
sign_windows_archive() { # archive
    [[ $(basename "$1") == "$(file_of archive "$windows_target")" ]] || return 0
    local tree
    tree=$work/trees/$(archive_directory "$windows_target" "$version")
    sign_authenticode "$tree/quadtwirl.exe"
    find "$tree" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
    pack_archive "$work/trees" "$(archive_directory "$windows_target" "$version")" "$1"
}

# Where the Windows program or its installer holds a signature, or the
# caller gives the CA it must be of.
authenticode_signed() {
    local msis msi
    unzip -p "$dir/$(file_of archive "$windows_target")" "$(archive_directory "$windows_target" "$version")/quadtwirl.exe" \
        >"${checking:?}/signed.exe" 2>/dev/null &&
        /usr/bin/python3 -c 'import pefile, sys
directory = pefile.PE(sys.argv[1], fast_load=True).OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]]
sys.exit(0 if directory.Size else 1)' "${checking:?}/signed.exe" 2>/dev/null && return 0
    lines_into msis release_file_names_of_kind msi "$version"
    for msi in "${msis[@]}"; do
        ! msiinfo streams "$dir/$msi" 2>/dev/null | grep -q -x -F $'\x05DigitalSignature' || return 0
    done
    return 1
}
# Each signed by a certificate of the CA given (QUADTWIRL_AUTHENTICODE_CA,
# PEM), time-stamped by a server of the time-stamping CA given
# (QUADTWIRL_TSA_CA), as osslsigncode verifies them, and in the form a
# strict verifier takes (authenticode-form); and the program, its
# signature aside, is this commit's build of the Windows preset, built
# here where it is not up to date, as the macOS ones are.
check_authenticode() {
    local files=() msis file verdict
    given_key QUADTWIRL_AUTHENTICODE_CA "with Authenticode"
    given_key QUADTWIRL_TSA_CA "with Authenticode"
    verifying_tools msi
    unpack_archive "$windows_target"
    lines_into msis release_file_names_of_kind msi "$version"
    files=("$unpacked/$(archive_directory "$windows_target" "$version")/quadtwirl.exe" "${msis[@]/#/$dir/}")
    for file in "${files[@]}"; do
        # What osslsigncode takes, and a strict verifier does not, first.
        verdict=$("$archive_module/authenticode-form" "$file" "$checking") ||
            die "${verdict:-$(basename "$file"): its Authenticode signature cannot be read}"
        verdict=$(osslsigncode verify -CAfile "$QUADTWIRL_AUTHENTICODE_CA" -TSA-CAfile "$QUADTWIRL_TSA_CA" -in "$file" 2>&1) ||
            die "$(basename "$file"): its Authenticode signature does not hold against the CAs given:" \
                "$(grep -m 1 -E 'MISMATCH' <<<"$verdict" || grep -m 1 -E 'failed|no signature|No signature|error' <<<"$verdict" ||
                    tail -n 1 <<<"$verdict")"
        grep -q '^Timestamp Server Signature verification: ok' <<<"$verdict" ||
            die "$(basename "$file"): its Authenticode signature has no time stamp of the time-stamping CA given"
    done
    osslsigncode remove-signature -in "${files[0]}" -out "$checking/unsigned.exe" >/dev/null 2>&1 ||
        die "quadtwirl.exe: its signature cannot be taken off"
    { [[ -f build-$windows_target/CMakeCache.txt ]] || cmake --preset "$windows_target" >"$checking/build.log" 2>&1; } &&
        cmake --build --preset "$windows_target" --target quadtwirl >>"$checking/build.log" 2>&1 ||
        die "the Windows preset $windows_target cannot be built here: $(tail -n 3 "$checking/build.log" | tr '\n' ' ')"
    cmp -s "$checking/unsigned.exe" "build-$windows_target/quadtwirl.exe" ||
        die "quadtwirl.exe: without its signature, it is not this commit's build of $windows_target"
}

check_archive_layout() { # archive...
    local archive name fault files
    for archive; do
        name=$(file_of archive "$archive")
        lines_into files archive_files "$archive"
        fault=$("$archive_module/archive-check" "$dir/$name" "$SOURCE_DATE_EPOCH" "$(program_of "$archive")" "${files[@]}") ||
            die "${fault:-$name: the layout cannot be checked}"
    done
}

# The commit's documents, as packaging/dist makes them: the page with its
# version, the HTML as mandoc makes it of that page; the Markdown, whose
# links depend on what each archive holds, is made for each archive.
check_archive_documents() { # archive...
    local made=$checking/documents archive name files page sections fault notes doc
    mkdir -p "$made"
    { commit_file "LICENSE" >"$made/LICENSE" && commit_file "CHANGELOG" >"$made/CHANGELOG" &&
        commit_file "README.md" >"$made/README.source" &&
        commit_file "man/quadtwirl.1.in" | sed "s/@PROJECT_VERSION@/$version/g" >"$made/quadtwirl.1" &&
        (cd "$made" && mandoc -T html -W error quadtwirl.1 >quadtwirl.1.html); } ||
        die "the documents of commit $commit cannot be made"
    for archive; do
        name=$(file_of archive "$archive")
        lines_into files archive_files "$archive"
        unpack_archive "$archive"
        # The HTML manual is the page of its archive: every section, and the version.
        page=$unpacked/$(archive_directory "$archive" "$version")
        sections=$(sed -n 's/^\.SH "*\([^"]*\)"*$/\1/p' "$page/quadtwirl.1" | tr ' ' _)
        [[ -n $sections && $(grep -o '<h1 class="Sh" id="[^"]*"' "$page/quadtwirl.1.html" | cut -d '"' -f 4) == "$sections" ]] ||
            die "$name: the HTML manual's sections are not those of quadtwirl.1"
        grep -q ">quadtwirl $version</td>" "$page/quadtwirl.1.html" ||
            die "$name: the HTML manual is not that of version $version"
        fault=$("$top/packaging/markdown-links" --check "$page") || die "$name: ${fault:-its links cannot be checked}"
        notes=$(platform_notes "$archive")
        "$top/packaging/markdown-links" --archive "$made/README.source" "${files[@]}" >"$made/README.md" &&
            { [[ -z $notes ]] || { commit_file "docs/$notes" >"$made/$notes.source" &&
                "$top/packaging/markdown-links" --archive "$made/$notes.source" "${files[@]}" >"$made/$notes"; }; } ||
            die "the Markdown of $archive cannot be made"
        for doc in LICENSE CHANGELOG README.md quadtwirl.1 quadtwirl.1.html $notes; do
            cmp -s "$made/$doc" "$page/$doc" || die "$name: $doc is not the commit's, as packaging/dist makes it"
        done
        # What the program holds of others' software, as the toolchains here say.
        "$top/packaging/bill-of-materials" notices "$archive" >"$checking/notices" ||
            die "the notices of $archive cannot be written"
        cmp -s "$checking/notices" "$page/THIRD-PARTY-NOTICES" ||
            die "$name: THIRD-PARTY-NOTICES is not what the toolchains that built it contain"
    done
}

check_elf_headers() { # archive...
    local archive binary headers elf wanted end
    for archive; do
        wanted=$(preset_field "$(archive_preset "$archive")" elf)
        [[ -n $wanted ]] || continue
        unpack_archive "$archive"
        binary=$unpacked/$(archive_directory "$archive" "$version")/quadtwirl
        headers=$(readelf -h "$binary" 2>&1) || die "the $archive binary is not an ELF file"
        elf=$(sed -n 's/^ *\(Class\|Data\|Machine\): *//p' <<<"$headers" | sed 's/^2.s complement, //' | paste -s -d ,)
        [[ ${elf//,/, } == "$wanted" ]] || die "the $archive binary is ${elf//,/, }, not $wanted"
        wanted=$(preset_field "$(archive_preset "$archive")" abi)
        elf=$(sed -n 's/^ *Flags: *//p' <<<"$headers")
        [[ -z $wanted || ", $elf, " == *", $wanted, "* ]] ||
            die "the $archive binary's flags ($elf) do not name its archive's ABI, $wanted"
        end=$(awk -F: '/Start of section headers/ { start = $2 + 0 } /Size of section headers/ { size = $2 + 0 }
            /Number of section headers/ { count = $2 + 0 } END { print start + size * count }' <<<"$headers")
        ((end <= $(stat -c %s "$binary"))) || die "the $archive binary is cut short"
        headers=$(readelf -l -S -W "$binary" 2>&1) || die "the $archive binary's headers cannot be read"
        ! grep -q 'program interpreter' <<<"$headers" || die "the $archive binary is not linked statically"
        # Without this header, or with its E, the kernel makes the stack executable.
        [[ $(sed -n 's/^ *GNU_STACK .* \([R ][W ][E ]\) [0-9a-fx]*$/\1/p' <<<"$headers") == "RW " ]] ||
            die "the $archive binary asks for an executable stack"
        ! grep -q -E ' \.(debug_[a-z_]+|symtab) ' <<<"$headers" ||
            die "the $archive binary carries debugging information or a symbol table"
        # By which crash reporters and debuginfod find its program.
        readelf -n "$binary" 2>/dev/null | grep -q -E '^ *Build ID: [0-9a-f]{40}$' ||
            die "the $archive binary has no build ID (a SHA-1 one, as --build-id=sha1 links)"
    done
}

exe_summary() { # the Windows program's headers and resources, as packaging/pe-summary prints them, read once
    local summary known=$checking/exe-summary
    if [[ ! -f $known ]]; then
        unpack_archive "$windows_target"
        summary=$("$archive_module/pe-summary" "$unpacked/$(archive_directory "$windows_target" "$version")/quadtwirl.exe" 2>&1) ||
            die "quadtwirl.exe: ${summary#pe-summary: }"
        echo "$summary" >"$known"
    fi
    cat "$known"
}
# What Windows reads before it runs a line: a program for x86-64, for the
# console (whose shell waits for it, and shows its messages), placed
# anywhere in memory (ASLR, 64-bit) with data that cannot run (DEP), that
# asks for no rights beyond its user's, and imports the system's own DLLs:
# its core, its C library, the command line's (CommandLineToArgvW), and the
# random numbers of the stack protector's guard (CryptGenRandom).
check_exe_headers() { # archive...
    [[ " $* " == *" $windows_target "* ]] || return 0
    local summary machine subsystem characteristics manifest imports
    summary=$(exe_summary) || exit 1
    ! grep -q '^Section: \.debug_' <<<"$summary" || die "quadtwirl.exe carries debugging information"
    machine=$(sed -n 's/^Machine: //p' <<<"$summary")
    subsystem=$(sed -n 's/^Subsystem: //p' <<<"$summary")
    characteristics=$(sed -n 's/^DllCharacteristics: //p' <<<"$summary")
    manifest=$(sed -n 's/^Manifest: //p' <<<"$summary")
    [[ $machine == AMD64 ]] || die "quadtwirl.exe is a program for $machine, not AMD64"
    [[ $subsystem == 3 ]] || die "quadtwirl.exe is not a console program: its subsystem is $subsystem, not 3"
    (((characteristics & 0x160) == 0x160)) ||
        die "quadtwirl.exe: its DllCharacteristics ($characteristics) lack ASLR (0x60) or DEP (0x100)"
    [[ $manifest == none || $manifest == asInvoker ]] || die "quadtwirl.exe: its manifest asks for $manifest"
    imports=$(sed -n 's/^Import: //p' <<<"$summary")
    ! grep -v -i -x -E 'kernel32\.dll|msvcrt\.dll|ucrtbase\.dll|api-ms-win-crt-[a-z0-9-]+\.dll|shell32\.dll|advapi32\.dll' <<<"$imports" ||
        die "quadtwirl.exe imports a DLL that not every Windows has"
}

# Under wine, which the check's own prefix starts where none is given.
check_exe_conversions() { # archive...
    [[ " $* " == *" $windows_target "* ]] || return 0
    unpack_archive "$windows_target"
    if [[ -z ${WINEPREFIX:-} ]]; then
        export WINEPREFIX=$checking/wine
        own_wine=1
    fi
    (cd "$checking" && WINEDEBUG=-all converts quadtwirl.exe "$top/tests/run-under-wine" \
        "$unpacked/$(archive_directory "$windows_target" "$version")/quadtwirl.exe") || exit 1
}

# Every string of the version resource is the one src/quadtwirl.rc.in
# gives, as the build fills it in: the description, the copyright line of
# LICENSE.
check_exe_version() { # archive...
    [[ " $* " == *" $windows_target "* ]] || return 0
    local summary field wanted_strings fault
    summary=$(exe_summary) || exit 1
    for field in "FixedFileVersion: $version.0" "FixedProductVersion: $version.0" \
        "FileVersion: $version" "ProductVersion: $version" "ProductName: quadtwirl"; do
        grep -q -x -F "$field" <<<"$summary" ||
            die "quadtwirl.exe: its version resource lacks \"$field\""
    done
    wanted_strings=$(commit_file "src/quadtwirl.rc.in" | sed -n 's/^ *VALUE "\([A-Za-z]*\)", "\(.*\)"$/\1: \2/p' |
        sed -e "s/@PROJECT_VERSION@/$version/" \
            -e "s/@PROJECT_DESCRIPTION@/$(commit_file "CMakeLists.txt" | sed -n 's/^ *DESCRIPTION "\(.*\)"$/\1/p')/" \
            -e "s/@QUADTWIRL_COPYRIGHT@/$(commit_file "LICENSE" | sed -n 1p)/" | sort)
    fault=$(grep -v -E '^(Machine|Subsystem|DllCharacteristics|Manifest|Section|Import|FixedFileVersion|FixedProductVersion): ' <<<"$summary" |
        sort | diff <(echo "$wanted_strings") - | sed -n '/^[<>]/p' | paste -s -d ' ') || true
    [[ -z $fault ]] || die "quadtwirl.exe: its version strings are not the release's: $fault"
}

# Apple silicon runs no arm64 code without a signature that holds; an
# ad-hoc one will do. Each slice is for macOS itself, and for every
# processor of its kind (a Mac runs no arm64e program but Apple's); and
# each is this commit's build of its preset, which is reproducible: built
# here again, or found up to date.
check_macos_slices() { # archive...
    [[ " $* " == *" macos "* ]] || return 0
    local mac slices arch subtype headers preset slice
    unpack_archive macos
    mac=$unpacked/$(archive_directory macos "$version")/quadtwirl
    slices=$("$archive_module/macho-slices" "$mac" 2>&1) || die "the macOS binary: $slices"
    for arch in x86_64 arm64; do
        grep -q "^$arch " <<<"$slices" || die "the macOS binary lacks the $arch slice"
        grep -q "^$arch minos $macos_minimum " <<<"$slices" ||
            die "the $arch slice of the macOS binary is not for macOS $macos_minimum: $(grep "^$arch " <<<"$slices")"
        grep -q "^$arch .* platform 1 " <<<"$slices" ||
            die "the $arch slice of the macOS binary is not for macOS (platform 1): $(grep "^$arch " <<<"$slices")"
        subtype=3
        [[ $arch == x86_64 ]] || subtype=0
        grep -q "^$arch .* cpusubtype $subtype " <<<"$slices" ||
            die "the $arch slice of the macOS binary is not for every $arch processor (cpusubtype $subtype): $(grep "^$arch " <<<"$slices")"
    done
    [[ $(wc -l <<<"$slices") -eq 2 ]] || die "the macOS binary has other slices than x86_64 and arm64"
    grep -q '^arm64 .* signature valid$' <<<"$slices" ||
        die "the arm64 slice of the macOS binary has no signature that holds: $(grep '^arm64 ' <<<"$slices")"
    grep -q -F "macOS ${macos_minimum%.0} or later" "$unpacked/$(archive_directory macos "$version")/README.md" ||
        die "the macOS archive's README does not name macOS ${macos_minimum%.0} as the oldest the binary runs on"
    headers=$(llvm-objdump --macho --section-headers --arch=all "$mac" 2>&1) ||
        die "the macOS binary is not a Mach-O file"
    ! grep -q ' __debug_' <<<"$headers" || die "the macOS binary carries debugging information"
    for preset in "${macos_presets[@]}"; do
        slice=arm64
        [[ $preset != x86_64-* ]] || slice=x86_64
        { [[ -f build-$preset/CMakeCache.txt ]] || cmake --preset "$preset" >"$checking/build.log" 2>&1; } &&
            cmake --build --preset "$preset" --target quadtwirl >>"$checking/build.log" 2>&1 ||
            die "the macOS preset $preset cannot be built here: $(tail -n 3 "$checking/build.log" | tr '\n' ' ')"
        "$lipo" -thin "$slice" "$mac" -output "$checking/$slice" || die "the macOS binary's $slice slice cannot be taken out"
        cmp -s "$checking/$slice" "build-$preset/quadtwirl" ||
            die "the $slice slice of the macOS binary is not this commit's build of $preset"
    done
}

# Every binary converts the inputs and refuses what it must, each Linux
# one on the oldest processor its archive serves.
check_conversions() { # archive...
    local archive preset emulator
    for archive; do
        preset=$(archive_preset "$archive")
        [[ -n $(preset_field "$preset" elf) ]] || continue
        unpack_archive "$archive"
        lines_into emulator oldest_processor_emulator "$preset"
        (cd "$checking" && converts "the $archive binary" "${emulator[@]}" "$unpacked/$(archive_directory "$archive" "$version")/quadtwirl" &&
            refuses "the $archive binary" "${emulator[@]}" "$unpacked/$(archive_directory "$archive" "$version")/quadtwirl") || exit 1
    done
}

