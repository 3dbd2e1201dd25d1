# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2034,SC2154 # what it sets, the scripts that source it use; what they set, it uses
# The detached OpenPGP signature of each Arch package, binary, as pacman
# reads it.
sign_pacman_package() { sign_openpgp "$release/$(file_of pacman_signature "$1")" "$release/$(file_of pacman "$1")"; }

# The faults .ci/plant-faults plants in these files, and their rows.
pacman_signature_of_another_package() { cp "$(file_of pacman_signature aarch64)" "$(file_of pacman_signature x86_64)"; }
pacman_signature_missing() { rm "$(file_of pacman_signature armv7h)" && sed -i "/  $(file_of pacman_signature armv7h)\$/d" SHA256SUMS; }
pacman_signature_armored() { sign_openpgp "$(file_of pacman_signature x86_64)" "$(file_of pacman x86_64)" --armor; }
pacman_signature_with_sha1() { sign_openpgp "$(file_of pacman_signature aarch64)" "$(file_of pacman aarch64)" --digest-algo=SHA1; }
plants_pacman_signature() {
    faults+=(
    "pacman_signature_of_another_package|signed|openpgp-signatures|$(file_of pacman_signature x86_64): is not a good signature of $(file_of pacman x86_64) by the key given: gpgv: BAD signature"
    "pacman_signature_missing|signed|release-files|lacks $(file_of pacman_signature armv7h)"
    "pacman_signature_armored|signed|openpgp-signatures|$(file_of pacman_signature x86_64): is armored, which pacman does not read"
    "pacman_signature_with_sha1|signed|openpgp-signatures|$(file_of pacman_signature aarch64): sqv, which users run, refuses it: Policy rejected non-revocation signature (Binary) requiring collision resistance because: SHA1 is not considered secure"
    )
}
