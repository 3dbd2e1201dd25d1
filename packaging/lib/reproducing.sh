# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2034,SC2154 # what it sets, packaging/dist uses; what packaging/dist sets, it uses
# packaging/dist --reproduce: a release rebuilt from its own source, here,
# and compared with what was published, file by file. Sourced by
# packaging/dist alone.

# The kind of each file a release may hold, by name.
declare -A kind_of_file=()
index_release_kinds() {
    local kind names name
    for kind in "${release_kind_list[@]}"; do
        lines_into names release_file_names_of_kind "$kind" "$version"
        for name in "${names[@]}"; do
            kind_of_file[$name]=$kind
        done
    done
}

unpacked_into() { # archive directory: its members there
    mkdir -p "$2"
    case $1 in
    *.zip) unzip -q -o "$1" -d "$2" ;;
    *) tar -xzf "$1" -C "$2" ;;
    esac
}
first_difference() { # file file prefix: where they first differ, after the prefix, or nothing where they do not
    local said
    ! said=$(cmp -- "$1" "$2" 2>&1) || return 0
    echo "$3${said##* differ: }"
}
# An archive's first difference: a member that one holds and the other does
# not, or the first member whose bytes differ, at its first byte (diffoscope
# says more, where it is installed). A signed release's Windows program is
# compared without its signature.
archive_difference() { # published rebuilt signed: the difference, or nothing where they are the same
    local scratch=$work/archives members published rebuilt member
    rm -rf "$scratch"
    unpacked_into "$1" "$scratch/published" && unpacked_into "$2" "$scratch/rebuilt" || {
        echo "cannot be unpacked"
        return 0
    }
    members=$(diff <(cd "$scratch/published" && find . -mindepth 1 -printf '%P %M\n' | sort) \
        <(cd "$scratch/rebuilt" && find . -mindepth 1 -printf '%P %M\n' | sort) | sed -n 's/^< /published /p; s/^> /rebuilt /p' | head -n 2 | paste -s -d ';' | sed 's/;/; /') || true
    [[ -z $members ]] || {
        echo "its members differ: $members"
        return 0
    }
    while IFS= read -r member; do
        published=$scratch/published/$member rebuilt=$scratch/rebuilt/$member
        if [[ -n $3 && $member == *.exe ]] && ! cmp -s "$published" "$rebuilt"; then
            osslsigncode remove-signature -in "$published" -out "$scratch/unsigned.exe" >/dev/null 2>&1 && published=$scratch/unsigned.exe
        fi
        cmp -s "$published" "$rebuilt" && continue
        first_difference "$published" "$rebuilt" "$member differs: "
        if command -v diffoscope >/dev/null; then
            diffoscope --text - --no-progress "$published" "$rebuilt" 2>/dev/null | sed -n '3,12s/^/    /p' || true
        fi
        return 0
    done < <(cd "$scratch/published" && find . -type f -printf '%P\n' | sort)
}

# A signed release's bill of materials names its signed files, which no
# rebuild makes: it is made again of them, and of the libraries the
# toolchains here link into its programs, as the check makes it.
signed_sbom_difference() { # published release signer...: the difference, or nothing where it is the same
    local archive inputs trees=$work/trees
    for archive in "${archives[@]}"; do
        unpacked_into "$1/$(file_of archive "$archive")" "$trees" || {
            echo "$(file_of archive "$archive") cannot be unpacked"
            return 0
        }
    done
    lines_into inputs bill_of_materials_inputs "${@:2}"
    "$top/packaging/bill-of-materials" sbom "$1" "$trees" "$version" "$commit" "$SOURCE_DATE_EPOCH" \
        "${inputs[@]}" >"$work/sbom.json" 2>&1 || {
        echo "cannot be made again: $(tail -n 1 "$work/sbom.json")"
        return 0
    }
    cmp -s "$work/sbom.json" "$1/$(file_of sbom)" ||
        diff <(jq -c '.components[] | [.name, .version, .hashes[0].content // empty]' "$1/$(file_of sbom)") \
            <(jq -c '.components[] | [.name, .version, .hashes[0].content // empty]' "$work/sbom.json") |
        { sed -n '/^[<>]/p' | head -n 4 | paste -s -d ' ' | sed 's/^$/its form/' || true; }
}

# A signed release's package of an archive signed in place (the Windows
# installer, of the signed program) is compared with the one this tree
# makes of the release's archive, once that archive is the rebuild's but
# for its signature.
package_of_signed_archive_difference() { # kind published signed-in-place: the difference, or nothing
    local remade=$work/remade-$1
    [[ -d $remade ]] || {
        mkdir -p "$remade"
        (make_packages_of_kind "$1" "$(dirname "$2")" "$version" "$remade") >"$work/remade-$1.log" 2>&1 || {
            echo "cannot be made again of the release's archives: $(tail -n 1 "$work/remade-$1.log")"
            return 0
        }
    }
    "$top/packaging/package-difference" "$1" "$2" "$remade/$(basename "$2")" ${3:+"$3"} 2>&1 || echo "cannot be compared"
}

# A file's first difference, in its format's own terms: nothing where the
# rebuild is the same but for a signature, "=" and how, where it is the
# same once made of the release's signed files.
file_difference() { # name published rebuilt signer...: the difference, if any
    local kind=${kind_of_file[$1]:-} signed_in_place='' difference
    [[ $# -eq 3 || -z $kind || -z $(release_kind_field "$kind" sign_by) ]] || signed_in_place=--signed
    if [[ $# -gt 3 && $kind == sbom ]]; then
        difference=$(signed_sbom_difference "$(dirname "$2")" "${@:4}")
        echo "${difference:-=made again of the signed files it names}"
        return 0
    fi
    case $kind in
    archive) archive_difference "$2" "$3" "$signed_in_place" ;;
    deb | rpm | pacman | msi)
        difference=$("$top/packaging/package-difference" "$kind" "$2" "$3" ${signed_in_place:+"$signed_in_place"} 2>&1) || difference="cannot be compared"
        if [[ -n $difference && $# -gt 3 ]] && release_kinds_made_of_archives | grep -q -x -F "$kind"; then
            difference=$(package_of_signed_archive_difference "$kind" "$2" "$signed_in_place")
            difference=${difference:-"=but for its signature, made of the release's signed archive"}
        fi
        echo "$difference"
        ;;
    *)
        first_difference "$2" "$3" ""
        case $1 in
        *.json) diff <(jq -S . "$2" 2>&1) <(jq -S . "$3") | sed -n '/^[<>]/{s/^/    /;p}' | head -n 4 || true ;;
        esac
        ;;
    esac
}

reproduce_release() { # release rebuilt reusing: rebuilds the release's subjects here, unless reusing a rebuild, and compares each
    local published=$1 rebuilt=$2 statement stated source difference name
    local -a subjects packages stated_signers different=()
    is_release "$published" || die "$published is not a release (it has no SHA256SUMS)"
    published=$(cd "$published" && pwd)
    statement=$published/$(file_of provenance)
    [[ -f $statement ]] || die "$published holds no $(file_of provenance): only a release that states how it was made can be rebuilt"
    difference=$("$top/packaging/provenance" validate "$statement" 2>&1) || die "$difference"
    difference=$(cd "$published" && jq -r '.subject[] | "\(.digest.sha256)  \(.name)"' "$statement" |
        sha256sum -c --quiet 2>&1 | sed -n 's/: FAILED.*$//p' | paste -s -d ' ') || true
    [[ -z $difference ]] || die "$(file_of provenance) names $difference with another sha256 than the file's"
    lines_into subjects jq -r '.subject[].name' "$statement"
    stated=$(jq -r '.predicate.buildDefinition.externalParameters.source.commit' "$statement")
    [[ $stated == "$commit" ]] ||
        die "$published is of commit $stated, and this tree of commit $commit: unpack its own source archive, and run this there"
    source=$(jq -r '.predicate.buildDefinition.externalParameters.source.archive.name' "$statement")
    if ! in_clone; then
        difference=$(source_tree_fault "$published/$source") || die "$difference"
        [[ -z $difference ]] || die "this tree is not that of $source: $difference"
    fi
    echo "== $published: ${#subjects[@]} files of commit $commit, made by $(jq -r '.predicate.runDetails.builder.id' "$statement")"

    # The same toolchains make the same bytes: a difference here is where to
    # look first if a file is not the same.
    lines_into stated_signers jq -r '.predicate.buildDefinition.externalParameters.signed[]' "$statement"
    lines_into packages provenance_packages "${stated_signers[@]}"
    difference=$("$top/packaging/provenance" differences "$statement" "${packages[@]}") || die "the toolchains cannot be compared"
    echo "== the toolchains here, against those of the release"
    if [[ -z $difference ]]; then echo "the same"; else echo "$difference"; fi

    if [[ -z $3 ]]; then
        echo "== rebuilding the release from $source, into $rebuilt"
        # Unsigned: a signature is the publisher's, which no rebuild can make.
        # The suites ran as the publisher's run made these bytes: the
        # rebuild's are compared with them, and run none.
        env -u QUADTWIRL_SIGNING_KEY -u QUADTWIRL_MINISIGN_KEY -u QUADTWIRL_AUTHENTICODE_CERT -u QUADTWIRL_REPOSITORIES \
            -u QUADTWIRL_REPOSITORY_URL QUADTWIRL_REBUILD=1 QUADTWIRL_SOURCE_ARCHIVE="$published/$source" "$top/packaging/dist" "$rebuilt" ||
            die "the release cannot be rebuilt here"
    else
        is_release "$rebuilt" && [[ -f $rebuilt/$(file_of provenance) &&
            $(jq -r '.predicate.buildDefinition.externalParameters.source.commit' "$rebuilt/$(file_of provenance)") == "$commit" ]] ||
            die "$rebuilt is not a release this commit made"
        echo "== the release this tree made in $rebuilt"
    fi

    echo "== each file, against its rebuild"
    index_release_kinds
    for name in "${subjects[@]}"; do
        if cmp -s "$published/$name" "$rebuilt/$name"; then
            echo "$name: the same"
        elif [[ ! -f $rebuilt/$name ]]; then
            echo "$name: not made by the rebuild"
            different+=("$name")
        else
            difference=$(file_difference "$name" "$published/$name" "$rebuilt/$name" "${stated_signers[@]}")
            if [[ -z $difference ]]; then
                echo "$name: the same, but for its signature"
            elif [[ $difference == =* ]]; then
                echo "$name: the same, ${difference#=}"
            else
                echo "$name: differs: $difference"
                different+=("$name")
            fi
        fi
    done
    ((${#different[@]} == 0)) ||
        die "of the ${#subjects[@]} files, this source does not make ${#different[@]} here: ${different[*]}"
    echo "== every file of $published is reproduced: ${#subjects[@]} of ${#subjects[@]}"
}
