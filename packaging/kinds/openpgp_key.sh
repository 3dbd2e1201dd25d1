# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2034,SC2154 # what it sets, the scripts that source it use; what they set, it uses
# The OpenPGP public key, armored, as rpm, dnf and pacman-key take it;
# the check of every OpenPGP signature of the release.
make_openpgp_key() { export_signing_key "$release/$(file_of openpgp_key)" --armor; }

check_openpgp_signatures() {
    local key keyring=$checking/openpgp.gpg fingerprints kind file verdict arch package fault arch_list=()
    given_key QUADTWIRL_OPENPGP_PUBLIC_KEY "$(file_of sums_openpgp)"
    key=$QUADTWIRL_OPENPGP_PUBLIC_KEY
    verifying_tools sums_openpgp
    openpgp_key_given "$key" "$keyring" "the release is"
    fingerprints=$(key_fingerprints "$key")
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
    strictly_verified "$dir/$(file_of sums_openpgp)" "$sums" "$keyring"
    gpgv --keyring "$dir/$(file_of openpgp_keyring)" -- "$dir/$(file_of sums_openpgp)" "$sums" >/dev/null 2>&1 ||
        die "$(file_of openpgp_keyring): gpgv cannot verify with it: it is not a binary keyring"
    lines_into arch_list release_architectures pacman_signature
    for arch in "${arch_list[@]}"; do
        file=$(file_of pacman_signature "$arch") package=$(file_of pacman "$arch")
        [[ $(head -c 1 "$dir/$file") != - ]] || die "$file: is armored, which pacman does not read"
        verdict=$(gpgv --keyring "$keyring" -- "$dir/$file" "$dir/$package" 2>&1) ||
            die "$file: is not a good signature of $package by the key given: $(tail -n 1 <<<"$verdict")"
        strictly_verified "$dir/$file" "$dir/$package" "$keyring"
    done
    # Each RPM, as rpm verifies it with the key imported.
    mkdir "$checking/rpmdb"
    rpmkeys --dbpath "$checking/rpmdb" --import "$keyring.asc" || die "rpmkeys cannot import the key given"
    lines_into arch_list release_architectures rpm
    for arch in "${arch_list[@]}"; do
        file=$(file_of rpm "$arch")
        verdict=$(in_release rpmkeys --dbpath "$checking/rpmdb" --checksig -- "./$file" 2>&1) || true
        [[ $verdict == *": digests signatures OK" ]] ||
            die "$file: is not signed by the key given: $(tail -n 1 <<<"${verdict#./}")"
        # rpm takes SHA-1 still; RHEL 9's policy and sqv's do not.
        verdict=$(in_release rpm -qp --qf '%{RSAHEADER:pgpsig}' -- "./$file" 2>/dev/null) || true
        [[ $verdict =~ ^RSA/SHA(256|384|512), ]] ||
            die "$file: its signature is ${verdict%%,*}: an RPM is signed with RSA and SHA-256 or more"
    done
}

# The key as the strictest verifier users run would take it: RSA, which
# RHEL 9's rpm alone verifies, of 3072 bits or more, neither expired nor
# revoked, the primary key and each subkey that signs.
key_policy_fault() { # public key file: what is wrong with it, if anything
    check_gpg --with-colons --show-keys -- "$1" | awk -F : '
        $1 == "pub" || ($1 == "sub" && $12 ~ /s/) {
            what = $1 == "pub" ? "its key" : "its signing subkey " $5
            if ($2 == "r") { print "is revoked: " what " " $5 " is"; exit }
            if ($2 == "e") { print "has expired: " what " " $5 " has"; exit }
            if ($4 != 1) { print "is not RSA, which every RPM user'"'"'s rpm verifies: " what " is of algorithm " $4 " (22 is EdDSA)"; exit }
            if ($3 < 3072) { print "is RSA of " $3 " bits, which verifiers refuse as weak: it must be of 3072 or more"; exit }
        }'
}
# Beside gpgv, Sequoia's sqv, which the README gives users: its policy
# refuses SHA-1, weak keys, expired and revoked ones, and a signature made
# after the time it verifies at, which gpgv all takes.
strictly_verified() { # signature file keyring
    local verdict
    verdict=$(sqv --keyring "$3" -- "$1" "$2" 2>&1) ||
        die "$(basename "$1"): sqv, which users run, refuses it: $(sed -n '/^Verifying signature:$/,$p' <<<"$verdict" | sed '1d; s/^ *//' | paste -s -d ' ')"
}

# The faults .ci/plant-faults plants in these files, and their rows.
signing_key_of_another() { gpg --homedir "$other_keys" --batch --armor --export >"$(file_of openpgp_key)"; }
# Keys the check is given as the publisher's, which no user's verifier
# should take.
key_given() { echo "$1" >"$scratch/given-openpgp-key"; } # public key file
key_planted() { # home algorithm expiry [gpg option...]: a key made there, given to the check
    mkdir -m 700 "$1" &&
        gpg --homedir "$1" --batch --passphrase '' "${@:4}" --quick-gen-key 'planted <planted@quadtwirl.invalid>' "$2" sign "$3" 2>/dev/null &&
        gpg --homedir "$1" --batch --armor --export >"$1.asc" && gpgconf --homedir "$1" --kill gpg-agent && key_given "$1.asc"
}
given_an_eddsa_key() { key_planted "$scratch/eddsa" ed25519 never; }
given_an_rsa_2048_key() { key_planted "$scratch/rsa-2048" rsa2048 never; }
given_an_expired_key() { key_planted "$scratch/expired" rsa3072 1d --faked-system-time "$(($(date +%s) - 10 * 86400))!"; }
given_the_key_revoked() { # by the revocation GnuPG made with it
    local home=$scratch/revoked
    cp -a "$keys/gnupg" "$home" &&
        sed 's/^:-----BEGIN/-----BEGIN/' "$home/openpgp-revocs.d/$(cat "$keys/fingerprint").rev" | gpg --homedir "$home" --batch --import 2>/dev/null &&
        gpg --homedir "$home" --batch --armor --export >"$home.asc" && gpgconf --homedir "$home" --kill gpg-agent && key_given "$home.asc"
}
signing_key_with_its_secret_key() { gpg --homedir "$keys/gnupg" --batch --armor --export-secret-keys >"$(file_of openpgp_key)"; }
plants_openpgp_key() {
    faults+=(
    "signing_key_of_another|signed|openpgp-signatures|$(file_of openpgp_key): holds another key than the one given"
    "signing_key_with_its_secret_key|signed|openpgp-signatures|$(file_of openpgp_key): holds a secret key: only the public key may be published"
    "given_an_eddsa_key|signed|openpgp-signatures|is not RSA, which every RPM user's rpm verifies: its key"
    "given_an_rsa_2048_key|signed|openpgp-signatures|is RSA of 2048 bits, which verifiers refuse as weak"
    "given_an_expired_key|signed|openpgp-signatures|has expired: its key"
    "given_the_key_revoked|signed|openpgp-signatures|is revoked: its key"
    )
}
