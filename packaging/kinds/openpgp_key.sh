# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2034,SC2154 # what it sets, the scripts that source it use; what they set, it uses
# The OpenPGP public key, armored, as rpm, dnf and pacman-key take it;
# the check of every OpenPGP signature of the release.
make_openpgp_key() { export_signing_key "$release/$(file_of openpgp_key)" --armor; }

check_openpgp_signatures() {
    local key keyring=$checking/openpgp.gpg fingerprints kind file verdict arch package arch_list=()
    given_key QUADTWIRL_OPENPGP_PUBLIC_KEY "$(file_of sums_openpgp)"
    key=$QUADTWIRL_OPENPGP_PUBLIC_KEY
    verifying_tools sums_openpgp
    mkdir -m 700 "$checking/gnupg"
    fingerprints=$(key_fingerprints "$key")
    [[ -n $fingerprints ]] && check_gpg --quiet --import -- "$key" && check_gpg --export >"$keyring" &&
        check_gpg --armor --export >"$keyring.asc" ||
        die "QUADTWIRL_OPENPGP_PUBLIC_KEY ($key) holds no OpenPGP public key"
    for kind in openpgp_key openpgp_keyring; do
        file=$(file_of "$kind")
        # A secret key beside the public one has its fingerprint: it is
        # named for what it is, before the keys are compared.
        ! check_gpg --list-packets -- "$dir/$file" | grep -q -E '^:secret (sub )?key packet:' ||
            die "$file: holds a secret key: only the public key may be published"
        [[ $(key_fingerprints "$dir/$file") == "$fingerprints" ]] ||
            die "$file: holds another key than the one given, $(paste -s -d ' ' <<<"$fingerprints")"
    done
    # Each form as its users' tools take it: armored for rpm, dnf and
    # pacman-key; a binary keyring for gpgv and apt; the signature of the
    # sums armored, those of the Arch packages binary, as pacman reads them.
    [[ $(head -n 1 "$dir/$(file_of openpgp_key)") == "-----BEGIN PGP PUBLIC KEY BLOCK-----" ]] ||
        die "$(file_of openpgp_key): is not an armored key"
    [[ $(head -n 1 "$dir/$(file_of sums_openpgp)") == "-----BEGIN PGP SIGNATURE-----" ]] ||
        die "$(file_of sums_openpgp): is not an armored signature"
    verdict=$(gpgv --keyring "$keyring" -- "$dir/$(file_of sums_openpgp)" "$sums" 2>&1) ||
        die "$(file_of sums_openpgp): is not a good signature of $(file_of sums) by the key given: $(tail -n 1 <<<"$verdict")"
    gpgv --keyring "$dir/$(file_of openpgp_keyring)" -- "$dir/$(file_of sums_openpgp)" "$sums" >/dev/null 2>&1 ||
        die "$(file_of openpgp_keyring): gpgv cannot verify with it: it is not a binary keyring"
    lines_into arch_list release_architectures pacman_signature
    for arch in "${arch_list[@]}"; do
        file=$(file_of pacman_signature "$arch") package=$(file_of pacman "$arch")
        [[ $(head -c 1 "$dir/$file") != - ]] || die "$file: is armored, which pacman does not read"
        verdict=$(gpgv --keyring "$keyring" -- "$dir/$file" "$dir/$package" 2>&1) ||
            die "$file: is not a good signature of $package by the key given: $(tail -n 1 <<<"$verdict")"
    done
    # Each RPM, as rpm verifies it with the key imported.
    mkdir "$checking/rpmdb"
    rpmkeys --dbpath "$checking/rpmdb" --import "$keyring.asc" || die "rpmkeys cannot import the key given"
    lines_into arch_list release_architectures rpm
    for arch in "${arch_list[@]}"; do
        file=$(file_of rpm "$arch")
        verdict=$(rpmkeys --dbpath "$checking/rpmdb" --checksig -- "$dir/$file" 2>&1) || true
        [[ $verdict == *": digests signatures OK" ]] ||
            die "$file: is not signed by the key given: $(tail -n 1 <<<"${verdict#"$dir/"}")"
    done
}

# The faults .ci/plant-faults plants in these files, and their rows.
signing_key_of_another() { gpg --homedir "$other_keys" --batch --armor --export >"$(file_of openpgp_key)"; }
signing_key_with_its_secret_key() { gpg --homedir "$keys/gnupg" --batch --armor --export-secret-keys >"$(file_of openpgp_key)"; }
plants_openpgp_key() {
    faults+=(
    "signing_key_of_another|signed|openpgp-signatures|$(file_of openpgp_key): holds another key than the one given"
    "signing_key_with_its_secret_key|signed|openpgp-signatures|$(file_of openpgp_key): holds a secret key: only the public key may be published"
    )
}
