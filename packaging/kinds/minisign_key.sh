# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2034,SC2154 # what it sets, the scripts that source it use; what they set, it uses
# The minisign public key, which signify reads too; the check of the
# minisign signature of the sums.
make_minisign_key() { minisign -R -s "$QUADTWIRL_MINISIGN_KEY" -p "$release/$(file_of minisign_key)" >/dev/null; }

check_minisign_signature() {
    local key public signature verdict fault
    given_key QUADTWIRL_MINISIGN_PUBLIC_KEY "$(file_of sums_minisign)"
    key=$QUADTWIRL_MINISIGN_PUBLIC_KEY
    verifying_tools sums_minisign
    public=$(file_of minisign_key) signature=$(file_of sums_minisign)
    [[ -n $(sed -n 2p "$key") ]] || die "QUADTWIRL_MINISIGN_PUBLIC_KEY ($key) holds no minisign public key"
    fault=$(unpublished_key minisign "$(sed -n 2p "$key")" 2>&1) || die "$fault"
    [[ -z $fault ]] || die "QUADTWIRL_MINISIGN_PUBLIC_KEY ($key) holds the key $fault, which $(release_keys_readme) does not publish as a release key: the release is not signed by the project's key"
    # The public key alone, in the two lines minisign writes: a verifier
    # reads the second alone, and would never see what followed.
    ! grep -q -i 'secret key' "$dir/$public" ||
        die "$public: holds a minisign secret key: only the public key may be published"
    [[ $(wc -l <"$dir/$public") -eq 2 && $(sed -n 1p "$dir/$public") =~ ^untrusted\ comment:\ minisign\ public\ key\ [0-9A-F]{1,16}$ &&
        $(sed -n 2p "$dir/$public") =~ ^RW[A-Za-z0-9+/]{54}$ ]] ||
        die "$public: is not a minisign public key as minisign writes it: two lines, its comment and the key"
    [[ $(sed -n 2p "$dir/$public") == "$(sed -n 2p "$key")" ]] ||
        die "$public: holds another key than the one given, $(sed -n 2p "$key")"
    verdict=$(minisign -V -p "$key" -m "$sums" -x "$dir/$signature" 2>&1) ||
        die "$signature: is not a good signature of $(file_of sums) by the key given: $(tail -n 1 <<<"$verdict")"
    [[ $(grep '^Trusted comment: ' <<<"$verdict") == "Trusted comment: quadtwirl $version" ]] ||
        die "$signature: its trusted comment is not \"quadtwirl $version\": $(grep '^Trusted comment: ' <<<"$verdict" || true)"
    verdict=$(signify-openbsd -V -q -p "$dir/$public" -x "$dir/$signature" -m "$sums" 2>&1) ||
        die "$signature: signify-openbsd cannot verify it with $public, as it verifies the legacy form: $(tail -n 1 <<<"$verdict")"
}

# The faults .ci/plant-faults plants in these files, and their rows.
minisign_key_of_another() { cp "$other_keys/minisign.pub" "$(file_of minisign_key)"; }
minisign_key_with_its_secret_key() { cat "$keys/minisign.key" >>"$(file_of minisign_key)"; }
minisign_key_with_a_third_line() { echo "trusted comment: quadtwirl" >>"$(file_of minisign_key)"; }
plants_minisign_key() {
    faults+=(
    "minisign_key_of_another|signed|minisign-signature|$(file_of minisign_key): holds another key than the one given"
    "minisign_key_with_its_secret_key|signed|minisign-signature|$(file_of minisign_key): holds a minisign secret key: only the public key may be published"
    "minisign_key_with_a_third_line|signed|minisign-signature|$(file_of minisign_key): is not a minisign public key as minisign writes it"
    )
}
