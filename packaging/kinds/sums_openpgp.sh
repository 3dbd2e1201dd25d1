# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2034,SC2154 # what it sets, the scripts that source it use; what they set, it uses
# The OpenPGP signature of SHA256SUMS, armored.
sign_sums_openpgp() { sign_openpgp "$release/$(file_of sums_openpgp)" "$release/$(file_of sums)" --armor; }

# The faults .ci/plant-faults plants in these files, and their rows.
deb_replaced_and_the_signatures_kept() { cp "$(file_of deb i386)" "$(file_of deb amd64)" && signed_again_with; }
sums_signature_by_another_key() { with_the_other_key sign_openpgp "$(file_of sums_openpgp)" SHA256SUMS --armor && signed_again_with; }
sums_signed_with_sha1() { signing_gpg --yes --digest-algo SHA1 --local-user "$QUADTWIRL_SIGNING_KEY!" --detach-sign --armor --output "$(file_of sums_openpgp)" -- SHA256SUMS && signed_again_with minisign; }
sums_signed_in_the_future() {
    signing_gpg --yes --faked-system-time "$(($(date +%s) + 30 * 86400))!" --local-user "$QUADTWIRL_SIGNING_KEY!" \
        --detach-sign --armor --output "$(file_of sums_openpgp)" -- SHA256SUMS 2>/dev/null && signed_again_with minisign
}
plants_sums_openpgp() {
    faults+=(
    "deb_replaced_and_the_signatures_kept|signed|openpgp-signatures|$(file_of sums_openpgp): is not a good signature of SHA256SUMS by the key given: gpgv: BAD signature"
    "sums_signature_by_another_key|signed|openpgp-signatures|$(file_of sums_openpgp): is not a good signature of SHA256SUMS by the key given: gpgv: Can't check signature: No public key"
    "sums_signed_with_sha1|signed|openpgp-signatures|$(file_of sums_openpgp): sqv, which users run, refuses it: Policy rejected non-revocation signature (Binary) requiring collision resistance because: SHA1 is not considered secure"
    "sums_signed_in_the_future|signed|openpgp-signatures|$(file_of sums_openpgp): sqv, which users run, refuses it: Not live until"
    )
}
