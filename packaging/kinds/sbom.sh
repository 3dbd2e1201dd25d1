# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2034,SC2154 # what it sets, the scripts that source it use; what they set, it uses
# The bill of materials, CycloneDX 1.5, of the release's files and of the
# libraries the toolchains link into each program.
# Of each archive, its file and directory; then the other files before it.
bill_of_materials_inputs() { # signer...: one a line, as packaging/bill-of-materials takes them
    local archive others
    for archive in "${archives[@]}"; do
        echo "$archive=$(file_of archive "$archive")=$(archive_directory "$archive" "$version")"
    done
    echo --
    others=$(release_files_before sbom "$version" "$@") || return
    grep -v -x -F -f <(release_file_names_of_kind archive "$version") <<<"$others" || true
}
make_bill_of_materials() {
    local inputs
    lines_into inputs bill_of_materials_inputs "${signed_so_far[@]}"
    packaging/bill-of-materials sbom "$release" "$work/trees" "$version" "$commit" "$SOURCE_DATE_EPOCH" \
        "${inputs[@]}" >"$release/$(file_of sbom)"
}

check_sbom_form() {
    local name fault
    name=$(file_of sbom)
    fault=$(node "$top/.ci/cyclonedx/validate.js" "$dir/$name" 2>&1) || die "${fault:-$dir/$name cannot be validated}"
    cmp -s <(jq --indent 2 . "$dir/$name") "$dir/$name" ||
        die "$name is not in the form packaging/dist writes: JSON indented by 2, keys in its order"
}

# Last, once every file is known to be what it should: the bill of
# materials names these files, and the libraries the toolchains here link,
# at their versions.
check_sbom_contents() {
    local archive sbom inputs
    sbom=$dir/$(file_of sbom)
    for archive in "${archives[@]}"; do
        unpack_archive "$archive"
    done
    lines_into inputs bill_of_materials_inputs "${check_signers[@]}"
    "$top/packaging/bill-of-materials" sbom "$dir" "$unpacked" "$version" "$commit" "$SOURCE_DATE_EPOCH" \
        "${inputs[@]}" >"$checking/sbom.json" || die "the bill of materials cannot be written"
    cmp -s "$checking/sbom.json" "$sbom" ||
        die "$(basename "$sbom") is not that of these archives and of the toolchains here:" \
            "$(diff <(jq -c '.components[] | [.name, .version, .hashes[0].content // empty]' "$sbom") \
                <(jq -c '.components[] | [.name, .version, .hashes[0].content // empty]' "$checking/sbom.json") |
                grep '^[<>]' | head -n 4 | paste -s -d ' ' || true)"
}

# The faults .ci/plant-faults plants in these files, and their rows.
sbom_invalid() { json_edited "$(file_of sbom)" '.components[0].hashes[0].alg = "SHA-999"'; }
sbom_of_another_musl() { json_edited "$(file_of sbom)" '(.components[] | select(.name == "musl") | .version) = "1.2.3"'; }
sbom_compact() { json_edited "$(file_of sbom)" . -c; }
plants_sbom() {
    faults+=(
    "sbom_compact|release|sbom-form|$(file_of sbom) is not in the form packaging/dist writes"
    "sbom_invalid|release|sbom-form|$(file_of sbom): not a valid CycloneDX 1.5 document"
    "sbom_of_another_musl|release|sbom-contents|$(file_of sbom) is not that of these archives and of the toolchains here"
    )
}
