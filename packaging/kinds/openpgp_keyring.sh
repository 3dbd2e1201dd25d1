# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2034,SC2154 # what it sets, the scripts that source it use; what they set, it uses
# The OpenPGP public key as a binary keyring, as gpgv and apt take it.
make_openpgp_keyring() { export_signing_key "$release/$(file_of openpgp_keyring)"; }

# The faults .ci/plant-faults plants in these files, and their rows.
keyring_armored() { cp "$(file_of openpgp_key)" "$(file_of openpgp_keyring)"; }
keyring_with_the_secret_key() { gpg --homedir "$keys/gnupg" --batch --export-secret-keys >>"$(file_of openpgp_keyring)"; }
plants_openpgp_keyring() {
    faults+=(
    "keyring_armored|signed|openpgp-signatures|$(file_of openpgp_keyring): gpgv cannot verify with it: it is not a binary keyring"
    "keyring_with_the_secret_key|signed|openpgp-signatures|$(file_of openpgp_keyring): holds a secret key: only the public key may be published"
    )
}
