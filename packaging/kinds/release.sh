# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2034,SC2154 # what it sets, the scripts that source it use; what they set, it uses
# The release as a whole, which no kind's module judges alone: its
# directory holds exactly its files.
check_release_files() {
    local present wanted fault
    present=$(cd "$dir" && ls -A) || die "$dir cannot be listed"
    wanted=$(printf '%s\n' "${expected[@]}" | sort)
    fault=$(comm -23 <(echo "$present") <(echo "$wanted") | paste -s -d ' ')
    [[ -z $fault ]] || die "$dir holds $fault, which is not a release file"
    fault=$(comm -13 <(echo "$present") <(echo "$wanted") | paste -s -d ' ')
    [[ -z $fault ]] || die "$dir lacks $fault"
    fault=$(cd "$dir" && find . -mindepth 1 ! -type f -printf '%P\n' | paste -s -d ' ') || die "$dir cannot be listed"
    [[ -z $fault ]] || die "$dir holds $fault, which is not a regular file"
    # Readable, whatever their modes: a copy's are its user's (read-only,
    # of a umask of 077), and the same bytes are the same release.
    check_readable "${expected[@]/#/$dir/}"
}

# The faults .ci/plant-faults plants in the release as a whole, and their
# rows; "untouched", the runner's own, plants none.
hidden_file_in_the_release() { touch .listing; }
release_read_only() { chmod 0444 -- *; }
release_copied_under_umask_077() { chmod 0600 -- *; }
checked_without_the_public_keys() { touch "$scratch/no-public-keys"; }
unsigned_where_the_keys_are_given() { touch "$scratch/public-keys-given"; }
# Signed again by the same keys, by a second run of --sign: other
# signature bytes (each made at its own time), and the bill of materials
# and the provenance statement made again of them; the same release.
signed_again_by_the_same_keys() {
    # Its check runs wine in a prefix of its own, which it stops and removes.
    env -u WINEPREFIX QUADTWIRL_AUTHENTICODE_CA="$keys/ca.pem" QUADTWIRL_TSA_CA="$keys/ca.pem" QUADTWIRL_CHECKED_SUMS="$release/SHA256SUMS" \
        "$top/packaging/dist" --sign "$release" "$scratch/signed-again" >"$scratch/signed-again.log" 2>&1 || {
        cat "$scratch/signed-again.log"
        return 1
    }
    ! cmp -s "$scratch/signed-again/SHA256SUMS" SHA256SUMS || {
        echo "signed again, the release holds the same bytes"
        return 1
    }
    rm -f -- ./* && cp -p -- "$scratch/signed-again"/* .
}
plants_release() {
    faults+=(
    "hidden_file_in_the_release|release|release-files|holds .listing, which is not a release file"
    # A user's copy of the same bytes, of other modes, is the same release.
    "release_read_only|release||"
    "release_copied_under_umask_077|signed||"
    # Signed: the check must pass signed again, as the unsigned release does.
    "untouched|signed||"
    "signed_again_by_the_same_keys|signed||"
    "unsigned_where_the_keys_are_given|release|release-files|lacks $(file_of sums_openpgp) $(file_of sums_minisign)"
    "checked_without_the_public_keys|signed|openpgp-signatures|the release is signed ($(file_of sums_openpgp)): give the public key it must be signed with, a file, as QUADTWIRL_OPENPGP_PUBLIC_KEY"
    )
}
