# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2034,SC2154 # what it sets, the scripts that source it use; what they set, it uses
# The minisign signature of SHA256SUMS, in the legacy form signify reads,
# its trusted comment naming the version.
sign_sums_minisign() { sign_minisign "$release/$(file_of sums_minisign)" "$release/$(file_of sums)" "quadtwirl $version"; }

# The faults .ci/plant-faults plants in these files, and their rows.
deb_replaced_and_signed_again_with_openpgp_alone() { cp "$(file_of deb i386)" "$(file_of deb amd64)" && signed_again_with openpgp; }
minisign_signature_by_another_key() {
    QUADTWIRL_MINISIGN_KEY=$other_keys/minisign.key sign_minisign "$(file_of sums_minisign)" SHA256SUMS "quadtwirl $version" &&
        signed_again_with openpgp
}
minisign_signature_of_another_version() { sign_minisign "$(file_of sums_minisign)" SHA256SUMS "quadtwirl 0.1.0" && signed_again_with openpgp; }
minisign_signature_prehashed() { # minisign's own form, which signify cannot read
    minisign -S -s "$QUADTWIRL_MINISIGN_KEY" -x "$(file_of sums_minisign)" -m SHA256SUMS -t "quadtwirl $version" >/dev/null &&
        signed_again_with openpgp
}
plants_sums_minisign() {
    faults+=(
    "deb_replaced_and_signed_again_with_openpgp_alone|signed|minisign-signature|$(file_of sums_minisign): is not a good signature of SHA256SUMS by the key given: Signature verification failed"
    "minisign_signature_by_another_key|signed|minisign-signature|$(file_of sums_minisign): is not a good signature of SHA256SUMS by the key given"
    "minisign_signature_of_another_version|signed|minisign-signature|$(file_of sums_minisign): its trusted comment is not \"quadtwirl $version\": Trusted comment: quadtwirl 0.1.0"
    "minisign_signature_prehashed|signed|minisign-signature|$(file_of sums_minisign): signify-openbsd cannot verify it with $(file_of minisign_key)"
    )
}
