# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2034,SC2154 # what it sets, the scripts that source it use; what they set, it uses
# The commit's source, as git archives it.
write_source_archive() { # file: the commit's files, as git archives them
    git archive --format=tar --prefix="quadtwirl-$version/" "$commit" | gzip -9n >"$1"
}
make_source_archive() { write_source_archive "$release/$(file_of source)"; }

check_source() {
    local name
    name=$(file_of source)
    write_source_archive "$checking/source.tar.gz" || die "the commit cannot be archived"
    if ! cmp -s "$checking/source.tar.gz" "$dir/$name"; then
        cmp -s <(gzip -dc "$checking/source.tar.gz") <(gzip -dc "$dir/$name" 2>/dev/null) &&
            die "$name holds the commit's source, but is not compressed as packaging/dist does (gzip -9n)"
        die "$name is not the source of commit $commit"
    fi
}

# The faults .ci/plant-faults plants in these files, and their rows.
source_recompressed() { gzip -dc "$(file_of source)" | gzip -6n >"$scratch/source" && mv "$scratch/source" "$(file_of source)"; }
source_of_another_commit() {
    git -C "$top" archive --format=tar --prefix="quadtwirl-$version/" HEAD~1 | gzip -9n >"$(file_of source)"
}
plants_source() {
    faults+=(
    "source_of_another_commit|release|source|$(file_of source) is not the source of commit"
    "source_recompressed|release|source|$(file_of source) holds the commit's source, but is not compressed as packaging/dist does"
    )
}
