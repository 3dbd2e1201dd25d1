# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2034,SC2154 # what it sets, the scripts that source it use; what they set, it uses
# shellcheck disable=SC2034 # what it sets, the scripts that source it use
# Reads what the project says of itself: the targets (CMakePresets.json),
# the release's files by kind (packaging/release.json, through
# packaging/release.jq), the version, the commit's time, the pinned Zigs
# and the README's blocks. Needs jq.
packaging_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# An & in a replacement ("${files[@]/#/$dir/}") is that character, as a
# path may hold it: bash 5.2 puts the matched text in its place.
shopt -u patsub_replacement 2>/dev/null || true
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
# What a kind made of the release's files (the bill of materials, the sums)
# is made of: every file of the kinds before it.
release_files_before() { # kind version [signer...]: those files, in the release's order
    local kind
    for kind in "${release_kind_list[@]}"; do
        [[ $kind != "$1" ]] || return 0
        release_signed_kind "$kind" "${@:3}" || continue
        release_file_names_of_kind "$kind" "$2" || return
    done
}
release_summed_files() { # version [signer...]: the files SHA256SUMS lists, sorted: those before it
    local names
    names=$(release_files_before sums "$@") || return
    sort <<<"$names"
}
release_tools() { # use ("make", "check", "sign", "verify", "remake" or "repository"): "TOOL PACKAGE" lines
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

# The commit this tree is: a clone's HEAD, or, in a tree unpacked from the
# release's source archive, what git archive wrote into packaging/commit
# (export-subst) as it archived the commit.
in_clone() { [[ -e $project_top/.git && $(git -C "$project_top" rev-parse --show-toplevel 2>/dev/null) == "$project_top" ]]; }
tree_commit() { # the commit's id and its time, on one line
    local line
    if in_clone; then
        git -C "$project_top" log -1 --format='%H %ct'
    else
        line=$(sed -n 1p "$packaging_dir/commit") && [[ $line =~ ^[0-9a-f]{40}\ [0-9]+$ ]] || {
            echo "$project_top is neither a git clone nor unpacked from the release's source archive (packaging/commit names no commit)" >&2
            return 1
        }
        echo "$line"
    fi
}
commit_file() { # path: that file of the commit
    if in_clone; then git -C "$project_top" show "$commit:$1"; else cat -- "$project_top/$1"; fi
}

# Every file of a release carries the commit's time, which SOURCE_DATE_EPOCH
# gives the tools that write times.
export_commit_time() {
    local line
    line=$(tree_commit) && SOURCE_DATE_EPOCH=${line#* } && export SOURCE_DATE_EPOCH
}

# The one directory an archive holds, under which each of its files stands
# (packaging/release.json's "directory").
archive_directory() { # archive version
    local directory=${release_facts[archive//directory]}
    directory=${directory//\{version\}/$2}
    echo "${directory//\{architecture\}/$1}"
}

# The README's code lines that follow the line that ends as given, up to
# the first line that is not code: each as the user types it.
# The indented block after the first line that ends so, its blank lines
# kept: in Markdown they are the block's own.
readme_block_after() { # end of a line [README]
    awk -v after="$1" 'inside && /^$/ { blank++; next }
        found && /^    / { for (; blank; blank--) print ""; inside = 1; print substr($0, 5); next }
        inside || (found && seen) { exit }
        length($0) >= length(after) && substr($0, length($0) - length(after) + 1) == after { found = 1 }
        found && /^$/ { seen = 1 }' "${2:-$project_top/README.md}"
}
# The release keys the README publishes once a release is signed, which
# every user's check starts from and no download can change: a line
# "OpenPGP FINGERPRINT" or "minisign KEY" (its public key file's second
# line) for each, more than one of a kind while a key is replaced.
# QUADTWIRL_README names another README than the tree's: a copy.
release_keys_readme() { echo "${QUADTWIRL_README:-$project_top/README.md}"; }
published_keys() { # OpenPGP or minisign: the keys of that kind the README publishes, one a line
    local readme
    readme=$(release_keys_readme)
    [[ -r $readme ]] || {
        echo "QUADTWIRL_README ($readme) cannot be read" >&2
        return 1
    }
    readme_block_after "The release keys, by their fingerprints:" "$readme" |
        awk -v kind="$1" -v readme="$readme" '
            NF != 2 || ($1 != "OpenPGP" && $1 != "minisign") {
                print readme ": its release key \"" $0 "\" is not \"OpenPGP FINGERPRINT\" nor \"minisign KEY\"" >"/dev/stderr"
                failed = 1; exit 1
            }
            $1 == kind { print $2 }
            END { exit failed }'
}
unpublished_key() { # OpenPGP or minisign, key...: the first key the README does not publish, where it publishes one of that kind
    local published key
    published=$(published_keys "$1") || return 1
    [[ -n $published ]] || return 0
    for key in "${@:2}"; do
        grep -q -x -F -- "$key" <<<"$published" || {
            echo "$key"
            return 0
        }
    done
}
