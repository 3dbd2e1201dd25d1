# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2034,SC2154 # what it sets, the scripts that source it use; what they set, it uses
# SHA256SUMS, of every file before it in the release.
make_sums() {
    local listed
    lines_into listed release_summed_files "$version" "${signed_so_far[@]}"
    (cd "$release" && sha256sum -- "${listed[@]}" >"$(file_of sums)")
}

# Exactly as packaging/dist writes it, which every sha256sum -c and
# shasum -c reads: "SUM  NAME", each name once, sorted, LF.
check_sums() {
    local listed fault listed_files line_form="[0-9a-f]{64}  [^ *][^/"$'\r'"]*"
    check_readable "$sums"
    if grep -q -v -x -E "$line_form" "$sums" || [[ -n $(tail -c 1 "$sums") ]] ||
        ! cut -d ' ' -f 3 "$sums" | sort -c -u 2>/dev/null; then
        die "SHA256SUMS is not in the form packaging/dist writes: a line \"SUM  NAME\" for each file, sorted by name, LF"
    fi
    listed=$(cut -d ' ' -f 3 "$sums")
    listed_files=$(release_summed_files "$version" "${check_signers[@]}") || die "packaging/release.json cannot name the files SHA256SUMS lists"
    fault=$(comm -13 <(echo "$listed") <(echo "$listed_files") | paste -s -d ' ')
    [[ -z $fault ]] || die "SHA256SUMS does not list $fault"
    fault=$(comm -23 <(echo "$listed") <(echo "$listed_files") | paste -s -d ' ')
    [[ -z $fault ]] || die "SHA256SUMS lists $fault, which the release does not hold"
    check_readable "${expected[@]/#/$dir/}"
    (cd "$dir" && sha256sum -c --quiet SHA256SUMS) || die "SHA256SUMS does not match"
}

# The faults .ci/plant-faults plants in these files, and their rows.
unreadable_sums() { echo "$PWD/SHA256SUMS" >"$scratch/unreadable"; }
sums_missing_an_archive() { sed -i '/-macos\.tar\.gz$/d' SHA256SUMS; }
sums_with_one_space() { sed -i 's/  / /' SHA256SUMS; }
sums_with_crlf() { sed -i 's/$/\r/' SHA256SUMS; }
sums_with_a_star() { sed -i '1s/  /  */' SHA256SUMS; }
# shellcheck disable=SC2094 # a line of the file, appended to it: sed has read it by then
sums_with_an_extra_line() { sed -n '1s/  .*/  quadtwirl-extra.tar.gz/p' SHA256SUMS >>SHA256SUMS && LC_ALL=C.UTF-8 sort -k 2 -o SHA256SUMS SHA256SUMS; }
# shellcheck disable=SC2094
sums_naming_a_file_twice() { sed -n '1s/^./0/p' SHA256SUMS >>SHA256SUMS && LC_ALL=C.UTF-8 sort -k 2 -s -o SHA256SUMS SHA256SUMS; }
sums_reordered() { tac SHA256SUMS >"$scratch/sums" && cat "$scratch/sums" >SHA256SUMS; }
plants_sums() {
    faults+=(
    "unreadable_sums|release|sums|SHA256SUMS cannot be read: Permission denied"
    "sums_missing_an_archive|release|sums|SHA256SUMS does not list $(file_of archive macos)"
    "sums_with_one_space|release|sums|SHA256SUMS is not in the form packaging/dist writes"
    "sums_with_crlf|release|sums|SHA256SUMS is not in the form packaging/dist writes"
    "sums_with_a_star|release|sums|SHA256SUMS is not in the form packaging/dist writes"
    "sums_with_an_extra_line|release|sums|SHA256SUMS lists quadtwirl-extra.tar.gz, which the release does not hold"
    "sums_naming_a_file_twice|release|sums|SHA256SUMS is not in the form packaging/dist writes"
    "sums_reordered|release|sums|SHA256SUMS is not in the form packaging/dist writes"
    )
}
