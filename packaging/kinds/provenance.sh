# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2034,SC2154 # what it sets, the scripts that source it use; what they set, it uses
# The provenance: an in-toto statement of SLSA provenance, of how the run
# made every other file of the release (packaging/provenance), which
# packaging/dist --reproduce rebuilds and compares.
provenance_packages() { # signer...: the Debian packages whose tools shape the release's bytes, one a line
    local listed signing arch
    {
        release_query '.kinds.provenance.packages[]'
        lines_into listed release_tools make
        (($# == 0)) || { lines_into signing release_tools sign && listed+=("${signing[@]}"); }
        printf '%s\n' "${listed[@]##* }"
        for arch in "${deb_cross_architectures[@]}"; do
            echo "g++-$(dpkg-architecture -a "$arch" -q DEB_HOST_GNU_TYPE 2>/dev/null)"
            echo "libc6-dev:$arch"
        done
    } | sort -u
}
provenance_subjects() { # version signer...: the files it names, in the release's order: all before it but the keys and signatures
    local kind
    for kind in "${release_kind_list[@]}"; do
        [[ $kind != provenance ]] || return 0
        [[ -z ${release_facts[$kind//signer]:-} ]] || continue
        release_file_names_of_kind "$kind" "$1" || return
    done
}
write_provenance() { # release signer...: the statement of the files there
    local packages subjects
    lines_into packages provenance_packages "${@:2}"
    lines_into subjects provenance_subjects "$version"
    "$project_top/packaging/provenance" statement "$1" "$version" "$commit" "$SOURCE_DATE_EPOCH" "$(file_of source)" \
        "${QUADTWIRL_BUILDER_ID:-${release_facts[provenance//builder]}}" "$(IFS=,; echo "${*:2}")" \
        "${release_facts[provenance//build_type]}" -- "${packages[@]}" -- "${subjects[@]}"
}
make_provenance() { write_provenance "$release" "${signed_so_far[@]}" >"$release/$(file_of provenance)"; }

# What the statement says of the release is judged; the toolchains it
# names are those of the machine that made it, which --reproduce compares.
check_provenance() {
    local name statement fault subjects wanted
    name=$(file_of provenance)
    statement=$dir/$name
    fault=$("$top/packaging/provenance" validate "$statement" 2>&1) || die "${fault:-$name cannot be validated}"
    cmp -s <(jq --indent 2 . "$statement") "$statement" ||
        die "$name is not in the form packaging/dist writes: JSON indented by 2, keys in its order"
    [[ $(jq -r '.predicate.buildDefinition.externalParameters.source.commit' "$statement") == "$commit" ]] ||
        die "$name is of commit $(jq -r '.predicate.buildDefinition.externalParameters.source.commit' "$statement"), not of this commit, $commit"
    [[ $(jq -r '.predicate.buildDefinition.buildType' "$statement") == "${release_facts[provenance//build_type]}" ]] ||
        die "$name is not of the build packaging/dist does: its buildType is not ${release_facts[provenance//build_type]}"
    [[ $(jq -r '.predicate.buildDefinition.externalParameters.source.archive | "\(.digest.sha256)  \(.name)"' "$statement") == \
        "$(cd "$dir" && sha256sum -- "$(file_of source)")" ]] || die "$name does not name the source archive $(file_of source), with its digest"
    lines_into wanted provenance_subjects "$version"
    subjects=$(jq -r '.subject[].name' "$statement")
    fault=$(comm -13 <(sort <<<"$subjects") <(printf '%s\n' "${wanted[@]}" | sort) | paste -s -d ' ')
    [[ -z $fault ]] || die "$name does not name $fault"
    fault=$(comm -23 <(sort <<<"$subjects") <(printf '%s\n' "${wanted[@]}" | sort) | paste -s -d ' ')
    [[ -z $fault ]] || die "$name names $fault, which is not a file it should name"
    [[ $subjects == "$(printf '%s\n' "${wanted[@]}")" ]] || die "$name does not name the files in the release's order"
    fault=$(cd "$dir" && jq -r '.subject[] | "\(.digest.sha256)  \(.name)"' "$statement" | sha256sum -c --quiet 2>/dev/null |
        sed -n 's/: FAILED$//p' | paste -s -d ' ') || true
    [[ -z $fault ]] || die "$name names $fault with another sha256 than the file's"
}

# The faults .ci/plant-faults plants in these files, and their rows.
provenance_edited() { json_edited "$(file_of provenance)" "$@"; } # jq-program [jq option...]
provenance_with_a_wrong_digest() {
    provenance_edited '(.subject[] | select(.name | endswith("-x86_64-linux-musl.tar.gz")) | .digest.sha256) |= (.[0:63] + (if .[63:] == "0" then "1" else "0" end))'
}
provenance_missing_a_subject() { provenance_edited 'del(.subject[] | select(.name | endswith("-macos.tar.gz")))'; }
provenance_naming_a_key() { provenance_edited '.subject += [{"name": "SHA256SUMS", "digest": {"sha256": "'"$(sha256sum SHA256SUMS | cut -d ' ' -f 1)"'"}}]'; }
provenance_of_another_commit() { provenance_edited '.predicate.buildDefinition.externalParameters.source.commit = "'"$(git -C "$project_top" rev-parse HEAD~1)"'"'; }
provenance_without_a_builder() { provenance_edited 'del(.predicate.runDetails.builder)'; }
provenance_of_another_build() { provenance_edited '.predicate.buildDefinition.buildType = "https://example.org/another-build"'; }
provenance_with_another_source() { provenance_edited '.predicate.buildDefinition.externalParameters.source.archive.digest.sha256 = "'"$(sha256sum SHA256SUMS | cut -d ' ' -f 1)"'"'; }
provenance_compact() { provenance_edited . -c; }
plants_provenance() {
    faults+=(
    "provenance_with_a_wrong_digest|release|provenance|$(file_of provenance) names $(file_of archive x86_64-linux-musl) with another sha256 than the file's"
    "provenance_missing_a_subject|release|provenance|$(file_of provenance) does not name $(file_of archive macos)"
    "provenance_naming_a_key|release|provenance|$(file_of provenance) names SHA256SUMS, which is not a file it should name"
    "provenance_of_another_commit|release|provenance|$(file_of provenance) is of commit $(git -C "$project_top" rev-parse HEAD~1), not of this commit"
    "provenance_without_a_builder|release|provenance|$(file_of provenance): not an in-toto statement of SLSA provenance v1: predicate/runDetails: 'builder' is a required property"
    "provenance_of_another_build|release|provenance|$(file_of provenance) is not of the build packaging/dist does"
    "provenance_with_another_source|release|provenance|$(file_of provenance) does not name the source archive"
    "provenance_compact|release|provenance|$(file_of provenance) is not in the form packaging/dist writes"
    )
}
