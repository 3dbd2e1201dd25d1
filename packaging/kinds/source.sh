# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2034,SC2154 # what it sets, the scripts that source it use; what they set, it uses
# The commit's source, as git archives it.
write_source_archive() { # file: the commit's files, as git archives them
    git archive --format=tar --prefix="quadtwirl-$version/" "$commit" | gzip -9n >"$1"
}
# In a tree unpacked from the release's source archive, that archive.
make_source_archive() {
    if in_clone; then
        write_source_archive "$release/$(file_of source)"
    else
        cp -- "$QUADTWIRL_SOURCE_ARCHIVE" "$release/$(file_of source)"
    fi
}

# A tree unpacked from a source archive is that archive's as git sees a
# tree: every file with its bytes and its mode, and no other but those its
# .gitignore leaves out (the builds, the npm modules). Both are indexed
# under a git directory of its own, whatever the user's settings.
tree_id() { # index directory: the id of the tree git would commit of the directory
    GIT_INDEX_FILE=$1 GIT_WORK_TREE=$2 git -C "$2" add -A . && GIT_INDEX_FILE=$1 git write-tree
}
source_tree_fault() { # archive: how this tree differs from it, if it does; fails where it cannot tell
    local scratch archived ours status=0
    scratch=$(mktemp -d) || return
    (
        export GIT_DIR=$scratch/git GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1
        mkdir "$scratch/archive" && git init -q --bare "$GIT_DIR" && git get-tar-commit-id < <(gzip -dc -- "$1" 2>/dev/null) >"$scratch/commit" &&
            tar -xzf "$1" -C "$scratch/archive" && [[ -d $scratch/archive/quadtwirl-$version ]] || {
            echo "$(basename "$1") is not a source archive of quadtwirl $version, as packaging/dist makes it"
            exit 1
        }
        [[ $(cat "$scratch/commit") == "$commit" ]] || {
            echo "$(basename "$1") is the source of commit $(cat "$scratch/commit"), and this tree of commit $commit"
            exit 0
        }
        archived=$(tree_id "$scratch/archived" "$scratch/archive/quadtwirl-$version") &&
            ours=$(tree_id "$scratch/ours" "$project_top") || {
            echo "$(basename "$1") and $project_top cannot be compared"
            exit 1
        }
        git diff-tree -r --no-renames --name-status "$archived" "$ours" |
            awk -F '\t' '{ printf "%s%s %s", n++ ? ", " : "", $1 == "A" ? "added" : $1 == "D" ? "missing" : "changed", $2 }
                END { if (n) print "" }'
    ) || status=$?
    rm -rf "$scratch"
    return "$status"
}

check_source() {
    local name fault
    name=$(file_of source)
    if ! in_clone; then
        cmp -s <(gzip -dc "$dir/$name" | gzip -9n) "$dir/$name" ||
            die "$name is not compressed as packaging/dist does (gzip -9n)"
        fault=$(source_tree_fault "$dir/$name") || die "$fault"
        [[ -z $fault ]] || die "$name is not the source of this tree: $fault"
        return 0
    fi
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
