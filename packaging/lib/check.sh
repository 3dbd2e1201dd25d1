# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2034,SC2154 # what it sets, the scripts that source it use; what they set, it uses
# The check's runner, and what its parts share. The check: what users download, and the promises each file keeps, as
# the users' own tools will ask, in parts that packaging/release.json lists
# in the order they run (packaging/dist --check --list), each judging the
# files of one kind. The first fault ends the check, naming the part.
#
# QUADTWIRL_CHECKED_SUMS may name the SHA256SUMS of a release of this
# commit that passed the check (as .ci/plant-faults does, for copies of one
# release with one fault each): a part that judges a file by its own bytes
# and, for a package made of an archive, that archive's ("own" in the list:
# an archive's layout, documents, headers and conversions, each package's
# fields, files, lintian, rpmlint, conversions and rebuild) skips each file
# that, with its archive, has a sum listed there, as those very bytes
# passed it. Every other part, which depends on the release as a whole,
# runs again.

file_of() { # kind [architecture]: its name in this release
    release_file "$1" "$version" "${2:-}" || die "packaging/release.json cannot name the $1 file${2:+ for $2}"
}
unpack_archive() { # archive: unpacks it in $unpacked, once
    local name
    name=$(file_of archive "$1")
    [[ ! -d $unpacked/$(archive_directory "$1" "$version") ]] || return 0
    case $name in
    *.tar.gz) tar -C "$unpacked" -xzf "$dir/$name" ;;
    *.zip) (cd "$unpacked" && unzip -q "$dir/$name") ;;
    *) die "$name is an archive of a format the check cannot unpack" ;;
    esac || die "$name cannot be unpacked"
}
listing_fault() { # wanted listed: the lines that differ, on one line
    diff <(echo "$1") <(echo "$2") | sed -n '/^[<>]/p' | paste -s -d ' ' || true
}

# A file that cannot be read is named with the reason, before anything
# judges its bytes.
check_readable() { # file...
    local file error
    for file; do
        error=$(head -c 0 -- "$file" 2>&1 >/dev/null) || die "$(basename "$file") cannot be read: ${error##*: }"
    done
}

# Where the release is signed, each signature is verified as its users'
# tools verify it, against the public key the caller gives, a file
# (QUADTWIRL_OPENPGP_PUBLIC_KEY, QUADTWIRL_MINISIGN_PUBLIC_KEY); the
# release's key files must hold that very key.
signed_with() { [[ " ${check_signers[*]} " == *" $1 "* ]]; }
verifying_tools() { # kind: fails, naming the first tool that verifying its files needs and is missing
    local tools line
    lines_into tools release_query "kind(\"$1\").tools.verify // {} | to_entries[] | \"\(.key) \(.value)\""
    for line in "${tools[@]}"; do
        command -v "${line% *}" >/dev/null ||
            die "${line% *} is missing, to verify the signatures: install the Debian package ${line##* }"
    done
}
given_key() { # variable signature: the variable must name a readable file
    local -n key=$1
    [[ -n ${key:-} ]] || die "the release is signed ($2): give the public key it must be signed with, a file, as $1"
    [[ -r $key && -f $key ]] || die "$1 ($key) cannot be read"
}
# rpm takes each file it is given for a pattern: the release's files are
# named from its directory, where their names hold no character of one.
in_release() { (cd "$dir" && "$@"); } # command...
# A GnuPG home of the check's own, for public keys alone: no agent starts.
check_gpg() { gpg --homedir "$checking/gnupg" --batch --no-autostart "$@" 2>/dev/null; }
key_fingerprints() { # file: the fingerprints of the OpenPGP keys it holds, armored or not
    check_gpg --with-colons --show-keys -- "$1" | awk -F : '$1 == "fpr" { print $10 }'
}
primary_fingerprints() { # file: those of its primary keys alone
    check_gpg --with-colons --show-keys -- "$1" | awk -F : '$1 == "pub" { primary = 1 } $1 == "fpr" && primary { print $10; primary = 0 }'
}
# The OpenPGP key given, in the check's own GnuPG home: a binary keyring of
# it (and KEYRING.asc, armored), where it is a key the strictest verifier
# takes and one the README publishes, if it publishes any.
openpgp_key_given() { # key keyring what-it-signs
    local fault primaries=()
    mkdir -m 700 "$checking/gnupg"
    [[ -n $(key_fingerprints "$1") ]] && check_gpg --quiet --import -- "$1" && check_gpg --export >"$2" &&
        check_gpg --armor --export >"$2.asc" ||
        die "QUADTWIRL_OPENPGP_PUBLIC_KEY ($1) holds no OpenPGP public key"
    fault=$(key_policy_fault "$1")
    [[ -z $fault ]] || die "QUADTWIRL_OPENPGP_PUBLIC_KEY ($1) $fault"
    lines_into primaries primary_fingerprints "$1"
    fault=$(unpublished_key OpenPGP "${primaries[@]}" 2>&1) || die "$fault"
    [[ -z $fault ]] || die "QUADTWIRL_OPENPGP_PUBLIC_KEY ($1) holds the key $fault, which $(release_keys_readme) does not publish as a release key: $3 not signed by the project's key"
}

# The inputs every binary converts, and what each must give: the tool
# reads 512-byte chunks into one buffer, zeros at first, and reverses each
# word of it in place, so the missing bytes of a short last word are those
# its positions hold from the chunk before. Each length is one that a
# fault of the chunk loop or of the word pass's tail shows on: empty, under
# a word, a word, around a chunk and two, past a page, and many chunks with
# a tail. They are drawn from a seed, which a failure names: the same
# QUADTWIRL_CHECK_SEED makes the same samples again.
make_samples() { # in $checking/samples, once
    local samples=$checking/samples
    [[ ! -d $samples ]] || return 0
    mkdir "$samples"
    /usr/bin/python3 -c '
import os, random, sys
directory, seed = sys.argv[1], int(sys.argv[2])
for length in (0, 1, 2, 3, 4, 5, 511, 512, 513, 1023, 1024, 1025, 4097, 70001):
    data = random.Random(seed * 100003 + length).randbytes(length)
    buffer, output = bytearray(512), bytearray()
    for start in range(0, len(data), 512):
        chunk = data[start : start + 512]
        buffer[: len(chunk)] = chunk
        for word in range(0, len(chunk), 4):
            buffer[word : word + 4] = buffer[word : word + 4][::-1]
        output += buffer[: -(-len(chunk) // 4) * 4]
    open(os.path.join(directory, str(length)), "wb").write(data)
    open(os.path.join(directory, f"{length}.expected"), "wb").write(output)
' "$samples" "$sample_seed" || die "the samples cannot be written"
}
sample_seed=${QUADTWIRL_CHECK_SEED:-$(od -A n -N 4 -t u4 /dev/urandom | tr -d ' ')}
[[ $sample_seed =~ ^[0-9]{1,10}$ ]] || die "QUADTWIRL_CHECK_SEED is $sample_seed, not a number"
replay="(the samples of QUADTWIRL_CHECK_SEED=$sample_seed)"
# The command converts every input exactly and writes nothing on standard
# output; run in $checking.
converts() { # label command...
    local label=$1 sample length status
    shift
    make_samples
    for sample in samples/*; do
        [[ $sample != *.* ]] || continue
        length=${sample#samples/}
        rm -f out
        status=0
        timeout 300 "$@" "samples/$length" out </dev/null >stdout 2>stderr || status=$?
        ((status == 0)) ||
            die "$label fails on its $length-byte input, with status $status: $({ cat stdout stderr | head -c 300 | tr '\n' ' '; } || true) $replay"
        cmp -s "samples/$length.expected" out || die "$label does not convert its $length-byte input exactly $replay"
        [[ ! -s stdout ]] || die "$label writes on standard output"
    done
}
# It refuses, with the status and message its manual gives, and touching
# nothing: an input that is missing, one that is its own output, and a
# directory.
refuses() { # label command...
    local label=$1 case status
    shift
    make_samples
    cp samples/1025 same
    for case in "missing out|fopen failed missing" "same same|same file same" \
        "samples out|fread failed samples: Is a directory"; do
        rm -f out
        status=0
        # shellcheck disable=SC2086 # the two paths of the case
        timeout 300 "$@" ${case%%|*} </dev/null >stdout 2>stderr || status=$?
        [[ $status == 1 && $(cat stderr) == "${case#*|}" && ! -s stdout && ! -e out ]] ||
            die "$label gives status $status and \"$(head -c 200 stderr)\" for ${case%%|*}, not 1 and \"${case#*|}\""
        cmp -s samples/1025 same || die "$label changed its input, named as its output"
    done
}

# The packages of other systems, each of an archive that passed its own
# checks: each says it is quadtwirl of this version, for its architecture,
# under every licence its program is (its own, ISC, and those of the
# libraries linked into it, as the toolchains here say); it installs
# exactly its files, with their modes and owners; and its program, page
# and notices are those of the archive it was made of.
licences_of() { # archive: the licences of its program, one a line, read once
    local known=$checking/licences-$1
    [[ -f $known ]] || "$top/packaging/bill-of-materials" licences "$1" >"$known" || {
        rm -f "$known"
        die "the licences of $1 cannot be read"
    }
    cat "$known"
}
same_as_archive() { # kind package tree archive: the files in tree are those of the archive
    local from name package=$2 tree=$3
    from=$unpacked/$(archive_directory "$4" "$version")
    name=$(file_of archive "$4")
    [[ -f $tree/usr/bin/quadtwirl ]] && cmp -s "$tree/usr/bin/quadtwirl" "$from/quadtwirl" ||
        die "$package: its program is not that of $name"
    gzip -dc "$tree/usr/share/man/man1/quadtwirl.1.gz" 2>/dev/null | cmp -s - "$from/quadtwirl.1" ||
        die "$package: its manual page is not that of $name"
    if [[ $1 == deb ]]; then
        # Debian's place for them: the copyright file holds both.
        cmp -s "$tree/usr/share/doc/quadtwirl/copyright" <(cat "$from/LICENSE" && echo && cat "$from/THIRD-PARTY-NOTICES") ||
            die "$package: its copyright file is not the licence and notices of $name"
        gzip -dc "$tree/usr/share/doc/quadtwirl/changelog.gz" 2>/dev/null | cmp -s - "$from/CHANGELOG" ||
            die "$package: its changelog is not that of $name"
    else
        cmp -s "$tree/usr/share/licenses/quadtwirl/LICENSE" "$from/LICENSE" &&
            cmp -s "$tree/usr/share/licenses/quadtwirl/THIRD-PARTY-NOTICES" "$from/THIRD-PARTY-NOTICES" ||
            die "$package: its licence or notices are not those of $name"
    fi
}

# A field's lines with {version}, {release}, {architecture}, the values
# given as NAME=VALUE and the architecture's own fields filled in; a value
# of several lines makes a line of each.
expected_lines() { # kind architecture field [name=value...]
    local line field value part pending expanded
    local -A given=([version]=$version [release]=$(release_number) [architecture]=$2)
    for value in "${@:4}"; do
        given[${value%%=*}]=${value#*=}
    done
    lines_into pending release_field "$1" "$2" "$3"
    while ((${#pending[@]})); do
        line=${pending[0]}
        pending=("${pending[@]:1}")
        if [[ $line =~ \{([a-z_]+)\} ]]; then
            field=${BASH_REMATCH[1]}
            if [[ -n ${given[$field]+set} ]]; then
                value=${given[$field]}
            else
                value=$(release_field "$1" "$2" "$field") || die "packaging/release.json gives no $field for $1 $2"
            fi
            expanded=()
            while IFS= read -r part; do
                expanded+=("${line//\{$field\}/$part}")
            done <<<"$value"
            pending=("${expanded[@]}" "${pending[@]}")
        else
            echo "$line"
        fi
    done
}
fact_fault() { # what expected found: the first line that differs, in words
    local hunk wanted found
    # diff's first hunk: the lines it changes, takes out or adds.
    hunk=$(diff <(echo "$2") <(echo "$3") | awk '/^[0-9]/ { if (hunks++) exit; next } { print }' || true)
    wanted=$(grep -m 1 '^<' <<<"$hunk" || true)
    found=$(grep -m 1 '^>' <<<"$hunk" || true)
    if [[ -n $wanted && -n $found ]]; then
        echo "$1 says \"${found#> }\", not \"${wanted#< }\""
    elif [[ -n $wanted ]]; then
        echo "$1 lacks \"${wanted#< }\""
    elif [[ -n $found ]]; then
        echo "$1 has \"${found#> }\", which packaging/release.json does not give it"
    fi
}

# Each package made of an archive is what this commit's builders make of
# that archive again, byte for byte (the gate proves them reproducible);
# where they differ, packaging/package-difference names the first
# difference in the format's own terms: a tag, a field, a table's row, a
# member, a file. On a machine without the builders, the parts before
# judge the package from its fields alone, and the summary says which
# kinds were not made again.
not_remade=()
remade_packages() { # kind architecture...
    local kind=$1 arch archive name remade tool maker difference missing=() needed status signed=
    shift
    # A package signed in place is this build where all but its signature is.
    ! signed_with "$(release_kind_field "$kind" sign_by)" || signed=--signed
    lines_into needed release_query "kind(\"$kind\").tools | (.remake // .make) | keys[]"
    for tool in "${needed[@]}"; do
        command -v "$tool" >/dev/null || missing+=("$tool")
    done
    if ((${#missing[@]})); then
        not_remade+=("$kind (${missing[*]} missing)")
        return 0
    fi
    remade=$checking/remade-$kind
    mkdir -p "$remade/tmp"
    # Made side by side, each mostly waiting on its tools; stopped with
    # the rest if the check ends first, their temporary files with the
    # check's.
    local -A making=()
    for arch; do
        archive=$(release_archive_of "$kind" "$arch")
        [[ -n $archive ]] || continue
        maker=$(release_field "$kind" "$arch" make)
        TMPDIR=$remade/tmp start_noting_status "$remade/$arch.status" \
            "$maker" "$dir/$(file_of archive "$archive")" "$version" "$arch" "$remade" >"$remade/$arch.log" 2>&1
        making[$arch]=$!
        # shellcheck disable=SC2004 # the keys of an associative array
        started[remade-$kind-$arch]=$!
    done
    for arch; do
        [[ -n ${making[$arch]:-} ]] || continue
        archive=$(release_archive_of "$kind" "$arch")
        name=$(file_of "$kind" "$arch")
        noted_status status "${making[$arch]}" "$remade/$arch.status"
        unset "started[remade-$kind-$arch]"
        ((status == 0)) ||
            die "$name: this commit's builders cannot make it again of $(file_of archive "$archive"):" \
                "$(tail -n 3 "$remade/$arch.log" | tr '\n' ' ')"
        difference=$("$top/packaging/package-difference" "$kind" "$dir/$name" "$remade/$name" ${signed:+"$signed"}) ||
            die "$name cannot be compared with this commit's build"
        [[ -z $difference ]] || die "$name: is not this commit's build of $(file_of archive "$archive"): $difference"
    done
}

# The parts, from the list; each kind is judged by at least one, and each
# part is a function check_NAME of the module that owns it (see
# part_module). A part that judges the release as a whole names the kinds
# it judges.
declare -a check_lines
declare -A check_kind=() check_own=() check_judges=()
load_check_parts() {
    local line name kind own judged judged_kinds=() kinds
    lines_into check_lines release_query '.checks[] | "\(.name) \(.kind) \(.own // false) \(.judges // [] | join(" "))"'
    for line in "${check_lines[@]}"; do
        read -r name kind own judged <<<"$line"
        check_kind[$name]=$kind check_own[$name]=$own check_judges[$name]=$judged
        judged_kinds+=("$kind" "$judged")
        declare -F "check_${name//-/_}" >/dev/null ||
            die "packaging/release.json lists the check $name, which its module $(module_name "$(part_kind "$name")") does not define (check_${name//-/_})"
    done
    lines_into kinds release_kinds
    for kind in "${kinds[@]}"; do
        [[ " ${judged_kinds[*]} " == *" $kind "* ]] ||
            die "packaging/release.json describes the kind $kind, which no check in its list judges"
    done
}

check_dist() { # directory [check...]: runs those checks, or all, in the list's order
    dir=$1
    shift
    local names=() name kind judged_kind arch judged=() arch_list=() file line archive
    for name; do
        [[ -n ${check_kind[$name]:-} ]] || die "no check is named $name: packaging/dist --check --list lists them"
    done
    # All the check writes is in a directory of its own, and so is what its
    # tools leave behind them when a part stops them (lintian's pools).
    checking=$(mktemp -d)
    unpacked=$checking/unpacked
    mkdir "$unpacked" "$checking/tmp"
    local tmpdir_before=${TMPDIR-}
    export TMPDIR=$checking/tmp
    # Signed where it holds a signature of the sums, or where the caller
    # gives the key it must be signed with.
    check_signers=()
    [[ -z ${QUADTWIRL_OPENPGP_PUBLIC_KEY:-} && ! -e $dir/$(file_of sums_openpgp) ]] || check_signers+=(openpgp)
    [[ -z ${QUADTWIRL_MINISIGN_PUBLIC_KEY:-} && ! -e $dir/$(file_of sums_minisign) ]] || check_signers+=(minisign)
    [[ -z ${QUADTWIRL_AUTHENTICODE_CA:-} ]] && ! authenticode_signed || check_signers+=(authenticode)
    lines_into expected release_file_names "$version" "${check_signers[@]}" ||
        die "packaging/release.json cannot name the release's files"
    sums=$dir/$(file_of sums)
    # The files whose bytes passed before: where SHA256SUMS holds, its
    # lines are their sums.
    local -A checked=()
    local passed status=0
    if [[ -n ${QUADTWIRL_CHECKED_SUMS:-} ]]; then
        current_check=sums
        check_readable "$sums"
        current_check=
        passed=$(grep -x -F -f "$QUADTWIRL_CHECKED_SUMS" "$sums") || status=$?
        ((status <= 1)) || die "QUADTWIRL_CHECKED_SUMS ($QUADTWIRL_CHECKED_SUMS) or SHA256SUMS cannot be read"
        while read -r _ file; do
            [[ -z $file ]] || checked[$file]=1
        done <<<"$passed"
    fi
    # Each part, with the architectures of its kind that it judges.
    local -A judges=()
    for line in "${check_lines[@]}"; do
        name=${line%% *}
        (($# == 0)) || [[ " $* " == *" $name "* ]] || continue
        kind=${check_kind[$name]}
        judged=()
        if [[ -n ${check_judges[$name]} ]]; then
            # A part of the kinds of a signed release, where it is signed so.
            for judged_kind in ${check_judges[$name]}; do
                if [[ -n $(release_kind_field "$judged_kind" sign_by) ]]; then
                    ! signed_with "$(release_kind_field "$judged_kind" sign_by)" || judged=(-)
                else
                    ! release_signed_kind "$judged_kind" "${check_signers[@]}" || judged=(-)
                fi
            done
        elif [[ $kind == release ]]; then
            judged=(-)
        elif ! release_has_architectures "$kind"; then
            [[ ${check_own[$name]} == true && -n ${checked[$(file_of "$kind")]:-} ]] || judged=(-)
        else
            lines_into arch_list release_architectures "$kind" || die "packaging/release.json cannot list the $kind files"
            for arch in "${arch_list[@]}"; do
                archive=$(release_archive_of "$kind" "$arch")
                [[ ${check_own[$name]} == true && -n ${checked[$(file_of "$kind" "$arch")]:-} &&
                    (-z $archive || -n ${checked[$(file_of archive "$archive")]:-}) ]] || judged+=("$arch")
            done
        fi
        ((${#judged[@]})) || continue
        names+=("$name")
        judges[$name]=${judged[*]}
    done
    # A part with a start_ function begins in the background before the first.
    for name in "${names[@]}"; do
        read -r -a judged <<<"${judges[$name]}"
        [[ ${judged[*]} != - ]] || judged=()
        if declare -F "start_${name//-/_}" >/dev/null; then
            "start_${name//-/_}" "${judged[@]}"
        fi
    done
    for name in "${names[@]}"; do
        current_check=$name
        read -r -a judged <<<"${judges[$name]}"
        [[ ${judged[*]} != - ]] || judged=()
        "check_${name//-/_}" "${judged[@]}"
    done
    current_check=
    stop_own_wine
    rm -rf "$checking"
    if [[ -n $tmpdir_before ]]; then TMPDIR=$tmpdir_before; else unset TMPDIR; fi
    # Only a run of every part speaks for the whole release.
    local verdict="$((${#expected[@]} - 1)) files and SHA256SUMS, as they should be"
    (($# == 0)) || verdict="the parts named pass"
    echo "$dir: $verdict, $(signed_as "${check_signers[@]}"): ${names[*]}$( ((${#checked[@]} == 0)) ||
        echo "; the own checks of the files that passed them before (QUADTWIRL_CHECKED_SUMS) skipped")$( ((${#not_remade[@]} == 0)) ||
        echo "; not made again, so judged by their fields alone: ${not_remade[*]}")"
}
