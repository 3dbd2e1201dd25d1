# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2034 # what it sets, the scripts that source it use
# Sourced by packaging/dist, the gate (.ci/run) and its scripts
# (.ci/check-targets, .ci/plant-faults, .ci/system-packages,
# .ci/readme-steps): the readers of CMakePresets.json (the targets) and of
# packaging/release.json (the release's files, by kind); the version; the
# pinned Zigs; the builders of the RPM, Arch and Windows packages and
# pack_archive, which the release and the faults planted in it share; the
# staging directory and its lock; the background builds and how they are
# stopped; the checks of a Debian package. Needs jq.
packaging_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
project_top=$(dirname "$packaging_dir")
presets_file=$project_top/CMakePresets.json
release_file=$packaging_dir/release.json

# A look-up that feeds a loop or an array must stop the script when it
# fails: neither `for x in $(f)` nor `mapfile < <(f)` sees f's status.
lines_into() { # array command...: the command's lines into the array, or its failure
    local -n lines_into_array=$1
    local output status
    output=$("${@:2}") || {
        status=$?
        echo "the look-up \"${*:2}\" failed (status $status)" >&2
        return "$status"
    }
    lines_into_array=()
    [[ -z $output ]] || mapfile -t lines_into_array <<<"$output"
}

# The targets, from CMakePresets.json: each configure preset says in
# vendor.quadtwirl who runs it ("run": "dist", "gate", or "step" for a step
# of its own in .ci/run) and, for a release build, the archive it goes into
# ("archive"), that archive's format where it is not tar.gz ("format":
# "zip"), the runtime it links ("runtime": "zig" or "mingw"), the ELF
# header its binary has ("elf", as readelf -h names class, byte order and
# machine) and the ABI its flags name where the machine has more than one
# ("abi", in readelf -h's words: "soft-float ABI", "abiv2"), the oldest
# processor it serves where its suite ran on a later one ("oldest", the
# words of qemu's command), or the archived build it makes again
# ("checks").
presets_where() { # jq condition on .vendor.quadtwirl: the names of the configure presets that meet it
    jq -r ".configurePresets[] | select(.vendor.quadtwirl // {} | $1) | .name" "$presets_file"
}
preset_field() { # preset field: that field of the preset's vendor.quadtwirl
    jq -r --arg name "$1" --arg field "$2" \
        '.configurePresets[] | select(.name == $name) | .vendor.quadtwirl[$field] // empty' "$presets_file"
}
preset_emulator() { # preset: the words of the command that runs its programs, one a line, if any
    jq -r --arg name "$1" '.configurePresets[] | select(.name == $name) |
        .cacheVariables.CMAKE_CROSSCOMPILING_EMULATOR // empty | split(";")[]' "$presets_file"
}
# The release check runs each binary on the oldest processor its archive
# serves: where that is not the processor its suite ran on, the preset
# names an emulator of it ("oldest", as qemu's words).
oldest_processor_emulator() { # preset: the words of that command, one a line, if any
    if [[ -n $(preset_field "$1" oldest) ]]; then
        jq -r --arg name "$1" '.configurePresets[] | select(.name == $name) | .vendor.quadtwirl.oldest[]' "$presets_file"
    else
        preset_emulator "$1"
    fi
}
archive_preset() { # archive: the first preset that builds it
    local presets
    lines_into presets presets_where ".archive == \"$1\"" || return
    ((${#presets[@]})) || {
        echo "no preset builds the archive $1" >&2
        return 1
    }
    echo "${presets[0]}"
}

# The release's files, from packaging/release.json, which
# packaging/release.jq reads: its facts are loaded once, here, and every
# look-up of a kind, an architecture or a field that the description lacks
# fails, naming what is missing.
release_query() { # jq expression over the description, with release.jq's functions
    jq -r -L "$packaging_dir" --slurpfile presets "$presets_file" "include \"release\"; $1" "$release_file"
}
declare -A release_facts=()
release_kind_list=()
release_load() {
    local facts kind arch field value
    facts=$(release_query facts) || return
    while IFS=$'\x1f' read -r kind arch field value; do
        if [[ -n ${release_facts[$kind/$arch/$field]+set} ]]; then
            release_facts[$kind/$arch/$field]+=$'\n'$value
        else
            release_facts[$kind/$arch/$field]=$value
        fi
        [[ $field != kind ]] || release_kind_list+=("$kind")
    done <<<"$facts"
}
release_load || {
    echo "packaging/release.json cannot be read" >&2
    exit 1
}
release_kind() { # kind: fails, naming it, where the description has no such kind
    [[ -n ${release_facts[$1//kind]:-} ]] || {
        echo "packaging/release.json has no kind \"$1\"" >&2
        return 1
    }
}
release_kinds() { printf '%s\n' "${release_kind_list[@]}"; }
release_number() { echo "${release_facts[//release]}"; } # the packages' release, after the version
release_architectures() { # kind: its architectures, in that system's words, one a line (none for a kind of one file)
    release_kind "$1" || return
    [[ -z ${release_facts[$1//architectures]} ]] || echo "${release_facts[$1//architectures]}"
}
release_has_architectures() { # kind: whether its files are one an architecture, or one file
    release_kind "$1" && [[ -n ${release_facts[$1//architectures]} ]]
}
release_architecture() { # kind architecture: fails, naming it, where the kind has no such architecture
    release_kind "$1" || return
    [[ $'\n'${release_facts[$1//architectures]}$'\n' == *$'\n'"$2"$'\n'* ]] || {
        echo "packaging/release.json: \"$1\" has no architecture \"$2\"" >&2
        return 1
    }
}
release_field() { # kind architecture field: that field of the architecture, or of the kind, a line an item
    release_architecture "$1" "$2" || return
    if [[ -n ${release_facts[$1/$2/$3]+set} ]]; then
        echo "${release_facts[$1/$2/$3]}"
    elif [[ -n ${release_facts[$1//$3]+set} ]]; then
        echo "${release_facts[$1//$3]}"
    else
        echo "packaging/release.json: \"$1\" gives no \"$3\" for \"$2\"" >&2
        return 1
    fi
}
release_kind_field() { # kind field: that field of the kind, if it gives one
    release_kind "$1" && echo "${release_facts[$1//$2]:-}"
}
release_file() { # kind version [architecture]: the name of that file
    release_architecture "$1" "${3:-}" || return
    local name=${release_facts[$1/${3:-}/name]}
    echo "${name//@version@/$2}"
}
release_file_names_of_kind() { # kind version: its files
    local arch
    while IFS= read -r arch; do
        release_file "$1" "$2" "$arch" || return
    done <<<"${release_facts[$1//architectures]}"
}
# A release signed with OpenPGP, minisign, Authenticode or some of them
# (the signers) holds the files of the kinds those sign with as well: the
# keys, the signatures.
release_signed_kind() { # kind signer...: whether the release holds that kind's files
    local signer=${release_facts[$1//signer]:-}
    [[ -z $signer || " ${*:2} " == *" $signer "* ]]
}
release_file_names() { # version [signer...]: every file of the release, in its order
    local kind
    for kind in "${release_kind_list[@]}"; do
        release_signed_kind "$kind" "${@:2}" || continue
        release_file_names_of_kind "$kind" "$1" || return
    done
}
release_summed_files() { # version [signer...]: the files SHA256SUMS lists, sorted: those before it
    local names
    names=$(release_file_names "$@") || return
    sed "/^$(release_file sums "$1")\$/,\$d" <<<"$names" | sort
}
release_tools() { # use ("make" or "check"): "TOOL PACKAGE" lines
    release_query "tools(\"$1\")"
}
release_archive_of() { # kind architecture: the archive its file is made of, if it is made of one
    release_architecture "$1" "$2" && echo "${release_facts[$1/$2/archive]:-}"
}
# The packages made of an archive (the RPM, Arch and Windows ones, and
# the Debian ones of the static programs).
system_package_architectures() { # kind: "ARCHIVE ARCHITECTURE" lines of its packages made of an archive
    local arch
    release_kind "$1" || return
    while IFS= read -r arch; do
        [[ -z ${release_facts[$1/$arch/archive]:-} ]] || echo "${release_facts[$1/$arch/archive]} $arch"
    done <<<"${release_facts[$1//architectures]}"
}
release_kinds_made_of_archives() { # the kinds of those packages, in the description's order
    local kind
    for kind in "${release_kind_list[@]}"; do
        [[ -z $(system_package_architectures "$kind") ]] || echo "$kind"
    done
}

# The Debian architectures the release builds packages for from source
# (the others are made of an archive), this machine's first where it is
# one of them: packaging/dist builds that one with its tests and
# cross-builds the others without.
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

# The version, stated once: project(VERSION) in CMakeLists.txt.
project_version() {
    sed -n 's/^ *VERSION \([0-9][0-9.]*\)$/\1/p;T;q' "$project_top/CMakeLists.txt"
}

# The two Zigs that `npm ci --prefix .ci/zig` installs, at the versions its
# lock file pins, where packaging/release.json says (cmake/toolchains/zig.cmake
# and packaging/bill-of-materials read them there too): the release, and
# the development build for the targets the release cannot build.
pinned_zig=$project_top/${release_facts[//zig]}
pinned_zig_dev=$project_top/${release_facts[//zig_dev]}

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

# packaging/dist writes beside its destination in a directory
# .quadtwirl-dist.XXXXXX that holds the mark below and the release it makes,
# and which it holds locked (flock) until it ends. One with the mark that
# nobody holds is what a killed run left, and goes; one held is another
# run's, at work. One changed in the last minute stays too: its run may
# not have locked it yet. Nothing else is ever removed.
staging_mark=.quadtwirl-dist-staging
make_staging() { # parent directory: a new staging directory there, marked
    local dir
    dir=$(mktemp -d "$1/.quadtwirl-dist.XXXXXX") &&
        echo "packaging/dist's staging directory: removed when no run holds it" >"$dir/$staging_mark" &&
        echo "$dir"
}
lock_staging() { # directory: holds it locked for as long as this shell runs
    local fd
    exec {fd}<"$1" && flock -n "$fd"
}
remove_abandoned_staging() { # parent directory
    local dir
    while IFS= read -r -d '' dir; do
        [[ -f $dir/$staging_mark && ! -L $dir ]] || continue
        flock -n "$dir" rm -rf "$dir" || true
    done < <(find "$1" -mindepth 1 -maxdepth 1 -type d -name '.quadtwirl-dist.??????' -mmin +1 -print0)
}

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

# Background work, each with its log: started with start, waited for with
# finish_all; stop_started, from a trap, stops what still runs.
declare -A started=()
start() { # name command...: runs in the background, its output in $logs/NAME.log
    local name=$1
    : "${logs:?the directory of the logs}"
    shift
    "$@" >"$logs/$name.log" 2>&1 &
    started[$name]=$!
}
finish_all() { # waits for everything started, a line for each as it ends; the first that fails shows its log and stops the rest
    local name pid summary status
    declare -A running=()
    for name in "${!started[@]}"; do
        running[${started[$name]}]=$name
    done
    while ((${#running[@]})); do
        status=0
        wait -n -p pid "${!running[@]}" || status=$?
        name=${running[$pid]}
        unset "running[$pid]" "started[$name]"
        if ((status == 0)); then
            summary=$(grep -E "tests passed|building package 'quadtwirl' " "$logs/$name.log" | tail -n 1 || true)
            echo "$name: ${summary:-built}"
        else
            echo "$name: FAILED (status $status)" >&2
            cat "$logs/$name.log" >&2
            stop_started
            return 1
        fi
    done
}
descendants() { # pid...: these processes and every one below them
    ps -e -o pid= -o ppid= | awk -v roots="$*" '
        BEGIN { n = split(roots, root, " "); for (i = 1; i <= n; i++) keep[root[i]] = 1 }
        { parent[$1] = $2 }
        END {
            for (grown = 1; grown;) {
                grown = 0
                for (p in parent) if (!(p in keep) && (parent[p] in keep)) { keep[p] = 1; grown = 1 }
            }
            for (p in keep) print p
        }'
}
# Each build and every process below it, in whatever process group (the
# tests put the tool in one of its own), is told to stop and, after 5 s,
# killed.
stop_started() {
    ((${#started[@]})) || return 0
    local pids pid alive i
    pids=$(descendants "${started[@]}")
    # shellcheck disable=SC2086 # one pid a word
    kill -TERM $pids 2>/dev/null || true
    for ((i = 0; i < 50; i++)); do
        alive=
        for pid in $pids; do
            if kill -0 "$pid" 2>/dev/null; then
                alive=1
                break
            fi
        done
        [[ -n $alive ]] || break
        sleep 0.1
    done
    # shellcheck disable=SC2086
    kill -KILL $pids 2>/dev/null || true
    for pid in "${started[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    started=()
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

# The RPM package of an archive, by rpmbuild from packaging/rpm/quadtwirl.rpm.in; its
# changelog entry is debian/changelog's first, in rpm's form, and its
# licence every one the archive's program is under.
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
            "$project_top/packaging/rpm/quadtwirl.rpm.in" >"$build_root/log" 2>&1 &&
        mv "$build_root/RPMS/$arch/$name" "$dest/" || {
        cat "$build_root/log" >&2
        rm -rf "$build_root"
        return 1
    }
    rm -rf "$build_root"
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
    local archive=$1 version=$2 arch=$3 dest=$4 dir from root field value timestamp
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
    for field in Package Version Architecture Maintainer Installed-Size Section Priority Multi-Arch Description; do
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

# The Arch package of an archive, by makepkg from packaging/arch, which
# refuses to run as root: it runs as an ordinary user of a user namespace
# of its own, in a mount namespace where its directory stands at /mnt, so
# that the paths it records (.BUILDINFO) are those of every build.
make_pacman_package() { # archive-file version architecture destination-directory
    local archive=$1 version=$2 arch=$3 dest=$4 dir sum licences
    licences=$(archive_licences "$archive") || return
    dir=$(mktemp -d)
    # shellcheck disable=SC2016 # expanded in the namespace
    cp "$project_top/packaging/arch/PKGBUILD" "$project_top/packaging/arch/makepkg.conf" "$archive" "$dir/" &&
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

# The Windows installer of the zip's files, by wixl from packaging/windows,
# with the Environment table added that wixl cannot write. Its product and
# package codes are derived from the version, and its times are the
# commit's, which neither wixl nor msibuild takes from SOURCE_DATE_EPOCH:
# the summary's, and the files' in its cabinet, whatever times the files
# were given (a zip keeps them to two seconds).
msi_upgrade_code=$(sed -n 's/.* UpgradeCode="\([^"]*\)".*/\1/p' "$project_top/packaging/windows/quadtwirl.wxs")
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
        -D ProductCode="$(msi_code product "$version")" -o "$msi" "$project_top/packaging/windows/quadtwirl.wxs") \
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

# The packages made of the release's archives, by the builders the
# description names, from the archives in RELEASE into DESTINATION: what
# packaging/dist makes, and the gate makes again as an ordinary user.
make_packages_of_kind() { # kind release-directory version destination-directory
    local lines line archive arch maker
    lines_into lines system_package_architectures "$1" || return
    for line in "${lines[@]}"; do
        read -r archive arch <<<"$line"
        maker=$(release_field "$1" "$arch" make) || return
        declare -F "$maker" >/dev/null || {
            echo "the $1 packages are made by $maker, which packaging/common.sh does not define" >&2
            return 1
        }
        "$maker" "$2/$(release_file archive "$3" "$archive")" "$3" "$arch" "$4" || {
            echo "the $1 package for $arch cannot be made" >&2
            return 1
        }
    done
}
make_packages_of_archives() { # release-directory version destination-directory
    local kinds kind
    lines_into kinds release_kinds_made_of_archives || return
    for kind in "${kinds[@]}"; do
        make_packages_of_kind "$kind" "$@" || return
    done
}

# Signing, with the publisher's keys alone, which the environment names:
# QUADTWIRL_GNUPGHOME, a GnuPG home that holds or reaches the OpenPGP key
# (its agent signs), and QUADTWIRL_SIGNING_KEY, that key's fingerprint;
# QUADTWIRL_MINISIGN_KEY, a minisign secret key file;
# QUADTWIRL_AUTHENTICODE_CERT and QUADTWIRL_AUTHENTICODE_KEY, the Windows
# code-signing certificate (PEM, with the chain to include) and its key,
# with QUADTWIRL_TSA_URL, the RFC 3161 server that time-stamps each
# signature. The primary OpenPGP key signs (the "!" after the
# fingerprint), and it must be RSA of at least 4096 bits: the rpm of
# RHEL 9 and openSUSE refuses EdDSA signatures.
release_signers() { # the signers the environment gives keys for, one a line
    [[ -z ${QUADTWIRL_SIGNING_KEY:-} ]] || echo openpgp
    [[ -z ${QUADTWIRL_MINISIGN_KEY:-} ]] || echo minisign
    [[ -z ${QUADTWIRL_AUTHENTICODE_CERT:-} ]] || echo authenticode
}
signing_gpg() { gpg --homedir "$QUADTWIRL_GNUPGHOME" --batch --no-tty "$@"; }
first_fingerprint() { awk -F : '$1 == "fpr" { print $10; exit }'; } # of gpg --with-colons, on standard input
export_signing_key() { # file [--armor]: the public key, alone, as users take it
    signing_gpg ${2:+"$2"} --export-options export-minimal --export "$QUADTWIRL_SIGNING_KEY" >"$1"
}
signing_key_fault() { # what makes the keys the environment names unusable, if anything
    local key algorithm bits fingerprint
    if [[ -n ${QUADTWIRL_SIGNING_KEY:-}${QUADTWIRL_GNUPGHOME:-} ]]; then
        [[ -n ${QUADTWIRL_SIGNING_KEY:-} && -n ${QUADTWIRL_GNUPGHOME:-} ]] || {
            echo "QUADTWIRL_SIGNING_KEY and QUADTWIRL_GNUPGHOME go together: the key's fingerprint, and the GnuPG home that holds it"
            return
        }
        key=$(signing_gpg --with-colons --list-secret-keys -- "$QUADTWIRL_SIGNING_KEY" 2>/dev/null) || {
            echo "QUADTWIRL_GNUPGHOME ($QUADTWIRL_GNUPGHOME) holds no secret key $QUADTWIRL_SIGNING_KEY"
            return
        }
        IFS=: read -r _ _ bits algorithm _ < <(grep -m 1 '^sec:' <<<"$key")
        fingerprint=$(first_fingerprint <<<"$key")
        [[ ${QUADTWIRL_SIGNING_KEY^^} == "$fingerprint" ]] || {
            echo "QUADTWIRL_SIGNING_KEY must be the key's whole fingerprint, $fingerprint"
            return
        }
        [[ $algorithm == 1 ]] && ((bits >= 4096)) ||
            echo "QUADTWIRL_SIGNING_KEY is not an RSA key of 4096 bits or more (its algorithm is $algorithm, of $bits bits): the rpm of RHEL 9 and openSUSE refuses EdDSA signatures"
    fi
    [[ -z ${QUADTWIRL_MINISIGN_KEY:-} || -r $QUADTWIRL_MINISIGN_KEY ]] ||
        echo "QUADTWIRL_MINISIGN_KEY ($QUADTWIRL_MINISIGN_KEY) cannot be read"
    if [[ -n ${QUADTWIRL_AUTHENTICODE_CERT:-}${QUADTWIRL_AUTHENTICODE_KEY:-}${QUADTWIRL_TSA_URL:-} ]]; then
        [[ -n ${QUADTWIRL_AUTHENTICODE_CERT:-} && -n ${QUADTWIRL_AUTHENTICODE_KEY:-} && -n ${QUADTWIRL_TSA_URL:-} ]] || {
            echo "QUADTWIRL_AUTHENTICODE_CERT, QUADTWIRL_AUTHENTICODE_KEY and QUADTWIRL_TSA_URL go together: the certificate, its key, and the time-stamping server"
            return
        }
        [[ -r $QUADTWIRL_AUTHENTICODE_CERT && -r $QUADTWIRL_AUTHENTICODE_KEY ]] ||
            echo "QUADTWIRL_AUTHENTICODE_CERT ($QUADTWIRL_AUTHENTICODE_CERT) or QUADTWIRL_AUTHENTICODE_KEY ($QUADTWIRL_AUTHENTICODE_KEY) cannot be read"
    fi
}
# Windows' signature of a program or an installer, time-stamped, so that it
# holds after the certificate expires.
sign_authenticode() { # file: signed in place, its mode kept
    local said
    said=$(osslsigncode sign -h sha256 -n quadtwirl -certs "$QUADTWIRL_AUTHENTICODE_CERT" -key "$QUADTWIRL_AUTHENTICODE_KEY" \
        -ts "$QUADTWIRL_TSA_URL" -in "$1" -out "$1.signed" 2>&1) && chmod --reference="$1" -- "$1.signed" && mv -- "$1.signed" "$1" || {
        rm -f -- "$1.signed"
        echo "$said" >&2
        return 1
    }
}
sign_openpgp() { # signature file [--armor]: a detached signature of the file
    signing_gpg --yes --local-user "$QUADTWIRL_SIGNING_KEY!" --detach-sign ${3:+"$3"} --output "$1" -- "$2"
}
# The legacy form, which signify-openbsd verifies too; the trusted comment
# is signed with it.
sign_minisign() { # signature file trusted-comment
    minisign -S -l -s "$QUADTWIRL_MINISIGN_KEY" -x "$1" -m "$2" -t "$3" >/dev/null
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

# The repositories that bring upgrades: apt's, dnf's and zypper's, and
# pacman's, each signed with the OpenPGP key, in DIRECTORY, which holds the
# earlier versions' (the publisher's copy of what is served), served from
# ADDRESS; with the files a user adds them with. Each version's packages
# stay in apt's pool and dnf's repository; pacman's database names the
# latest alone, as pacman's repositories do.
repository_suite=stable
make_repositories() { # packages-directory version directory address: its repositories, made anew in directory
    local from=$1 version=$2 to=$3 address=$4 arch arches=() pool file
    pool=$to/apt/pool/main/q/quadtwirl
    mkdir -p "$pool" "$to/rpm" || return
    cp -- "$from"/*.deb "$pool/" && cp -- "$from"/*.rpm "$to/rpm/" || return
    # apt: an index of each architecture, of every version in the pool;
    # Release with no Valid-Until, as nothing signs it again on a schedule.
    lines_into arches release_architectures deb || return
    for arch in "${arches[@]}"; do
        mkdir -p "$to/apt/dists/$repository_suite/main/binary-$arch" &&
            (cd "$to/apt" && apt-ftparchive --arch "$arch" packages pool) >"$to/apt/dists/$repository_suite/main/binary-$arch/Packages" &&
            gzip -9nkf "$to/apt/dists/$repository_suite/main/binary-$arch/Packages" || return
    done
    rm -f "$to/apt/dists/$repository_suite/"{Release,InRelease,Release.gpg}
    (cd "$to/apt/dists/$repository_suite" && apt-ftparchive -o APT::FTPArchive::Release::Origin=quadtwirl \
        -o APT::FTPArchive::Release::Label=quadtwirl -o APT::FTPArchive::Release::Suite="$repository_suite" \
        -o APT::FTPArchive::Release::Codename="$repository_suite" -o APT::FTPArchive::Release::Architectures="${arches[*]}" \
        -o APT::FTPArchive::Release::Components=main -o APT::FTPArchive::Release::Description="quadtwirl $version" release . \
        >"$to/Release" && mv "$to/Release" Release) || return
    signing_gpg --yes --local-user "$QUADTWIRL_SIGNING_KEY!" --clearsign --output "$to/apt/dists/$repository_suite/InRelease" \
        -- "$to/apt/dists/$repository_suite/Release" &&
        sign_openpgp "$to/apt/dists/$repository_suite/Release.gpg" "$to/apt/dists/$repository_suite/Release" --armor || return
    # dnf and zypper: every version's RPM, and repomd.xml signed.
    createrepo_c --quiet --update "$to/rpm" >/dev/null &&
        sign_openpgp "$to/rpm/repodata/repomd.xml.asc" "$to/rpm/repodata/repomd.xml" --armor || return
    # pacman: each architecture's database, of the package and its signature.
    lines_into arches release_architectures pacman || return
    for arch in "${arches[@]}"; do
        file=$(release_file pacman "$version" "$arch") || return
        mkdir -p "$to/pacman/$arch" && cp -- "$from/$file" "$from/$file.sig" "$to/pacman/$arch/" &&
            (cd "$to/pacman/$arch" && GNUPGHOME=$QUADTWIRL_GNUPGHOME repo-add --quiet --nocolor --sign --key "$QUADTWIRL_SIGNING_KEY" \
                quadtwirl.db.tar.gz "$file" >/dev/null 2>"$to/repo-add.log") || {
            cat "$to/repo-add.log" >&2
            return 1
        }
        rm -f "$to/repo-add.log"
    done
    # What users add them with: the key, where each system takes it, and
    # each system's description of its repository.
    export_signing_key "$to/quadtwirl-signing-key.gpg" && export_signing_key "$to/quadtwirl-signing-key.asc" --armor || return
    printf 'Types: deb\nURIs: %s/apt\nSuites: %s\nComponents: main\nSigned-By: /etc/apt/keyrings/quadtwirl.gpg\n' \
        "$address" "$repository_suite" >"$to/quadtwirl.sources" &&
        printf '[quadtwirl]\nname=quadtwirl\nbaseurl=%s/rpm\nenabled=1\ngpgcheck=1\nrepo_gpgcheck=1\ngpgkey=%s/quadtwirl-signing-key.asc\n' \
            "$address" "$address" >"$to/quadtwirl.repo" &&
        printf '\n[quadtwirl]\nSigLevel = Required\nServer = %s/pacman/$arch\n' "$address" >"$to/quadtwirl-pacman.conf"
}

# The README's code lines that follow the line that ends as given, up to
# the first line that is not code: each as the user types it.
readme_block_after() { # end of a line
    awk -v after="$1" 'found && /^    / { print substr($0, 5); next } found && seen { exit }
        length($0) >= length(after) && substr($0, length($0) - length(after) + 1) == after { found = 1 }
        found && /^$/ { seen = 1 }' "$project_top/README.md"
}
