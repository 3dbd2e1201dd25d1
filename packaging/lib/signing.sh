# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2034,SC2154 # what it sets, the scripts that source it use; what they set, it uses
# Signing, with the publisher's keys alone, which the environment names:
# QUADTWIRL_GNUPGHOME, a GnuPG home that holds or reaches the OpenPGP key
# (its agent signs), and QUADTWIRL_SIGNING_KEY, that key's fingerprint;
# QUADTWIRL_MINISIGN_KEY, a minisign secret key file;
# QUADTWIRL_AUTHENTICODE_CERT and QUADTWIRL_AUTHENTICODE_KEY, the Windows
# code-signing certificate (PEM, with the chain to include) and its key,
# with QUADTWIRL_TSA_URL, the RFC 3161 server that time-stamps each
# signature. The primary OpenPGP key signs (the "!" after the
# fingerprint), and it must be RSA of at least 4096 bits: the rpm of
# RHEL 9 and openSUSE refuses EdDSA signatures.
signing_variables='QUADTWIRL_SIGNING_KEY with QUADTWIRL_GNUPGHOME, QUADTWIRL_MINISIGN_KEY, QUADTWIRL_AUTHENTICODE_CERT with its key and QUADTWIRL_TSA_URL'
release_signers() { # the signers the environment gives keys for, one a line
    [[ -z ${QUADTWIRL_SIGNING_KEY:-} ]] || echo openpgp
    [[ -z ${QUADTWIRL_MINISIGN_KEY:-} ]] || echo minisign
    [[ -z ${QUADTWIRL_AUTHENTICODE_CERT:-} ]] || echo authenticode
}
signing_gpg() { gpg --homedir "$QUADTWIRL_GNUPGHOME" --batch --no-tty "$@"; }
first_fingerprint() { awk -F : '$1 == "fpr" { print $10; exit }'; } # of gpg --with-colons, on standard input
export_signing_key() { # file [--armor]: the public key, alone, as users take it
    signing_gpg ${2:+"$2"} --export-options export-minimal --export "$QUADTWIRL_SIGNING_KEY" >"$1"
}
unpublished_fault() { # OpenPGP|minisign key variable what: why the README's release keys leave out the key, if they do
    local said
    said=$(unpublished_key "$1" "$2" 2>&1) || {
        echo "$said"
        return
    }
    [[ -z $said ]] || echo "$3 ($2) is not a release key that $(release_keys_readme) publishes: put its $4 there first (docs/releasing.md)"
}
# Each fault is said before anything is built, with what to do: a key that
# cannot sign, or whose signatures users would refuse, would fail the run
# after its builds.
signing_key_fault() { # [repositories]: what makes the keys the environment names unusable, if anything (and for repositories signed now)
    local key validity algorithm bits expires fingerprint probe said
    if [[ -n ${QUADTWIRL_SIGNING_KEY:-}${QUADTWIRL_GNUPGHOME:-} ]]; then
        [[ -n ${QUADTWIRL_SIGNING_KEY:-} && -n ${QUADTWIRL_GNUPGHOME:-} ]] || {
            echo "QUADTWIRL_SIGNING_KEY and QUADTWIRL_GNUPGHOME go together: the key's fingerprint, and the GnuPG home that holds it"
            return
        }
        key=$(signing_gpg --with-colons --list-secret-keys -- "$QUADTWIRL_SIGNING_KEY" 2>/dev/null) || {
            echo "QUADTWIRL_GNUPGHOME ($QUADTWIRL_GNUPGHOME) holds no secret key $QUADTWIRL_SIGNING_KEY"
            return
        }
        IFS=: read -r _ validity bits algorithm _ _ expires _ < <(grep -m 1 '^sec:' <<<"$key")
        fingerprint=$(first_fingerprint <<<"$key")
        [[ ${QUADTWIRL_SIGNING_KEY^^} == "$fingerprint" ]] || {
            echo "QUADTWIRL_SIGNING_KEY must be the key's whole fingerprint, $fingerprint"
            return
        }
        case $validity in
        r)
            echo "QUADTWIRL_SIGNING_KEY ($fingerprint) is revoked: sign with the key that replaces it (docs/releasing.md)"
            return
            ;;
        e)
            echo "QUADTWIRL_SIGNING_KEY expired on $(date -u -d "@$expires" +%F): extend it (gpg --quick-set-expire $fingerprint 2y), then publish its public key again (docs/releasing.md)"
            return
            ;;
        esac
        [[ $algorithm == 1 ]] || {
            local -A algorithms=([17]=DSA [19]=ECDSA [22]=EdDSA)
            echo "QUADTWIRL_SIGNING_KEY is not an RSA key but ${algorithms[$algorithm]:-one of algorithm $algorithm}: the rpm of RHEL 9 and openSUSE refuses EdDSA signatures; a release key is RSA of 4096 bits or more"
            return
        }
        ((bits >= 4096)) || {
            echo "QUADTWIRL_SIGNING_KEY is RSA of $bits bits (gpg's default is 3072): a release key is RSA of 4096 bits or more (gpg --quick-gen-key 'NAME <ADDRESS>' rsa4096 sign 2y)"
            return
        }
        if [[ -n ${1:-} && -n $expires ]]; then
            validity=$(repository_validity_seconds) || return
            ((expires > $(date +%s) + validity)) || {
                echo "QUADTWIRL_SIGNING_KEY expires on $(date -u -d "@$expires" +%F), before the repositories signed now stop being valid (${QUADTWIRL_REPOSITORY_VALIDITY:-7 days}): extend it first (gpg --quick-set-expire $fingerprint 2y)"
                return
            }
        fi
        # Signed as the run signs, with no terminal: a passphrase asked for
        # fails here at once, rather than after the builds.
        probe=$(mktemp -d) && echo probe >"$probe/probe" || return
        said=$(signing_gpg --yes --pinentry-mode error --local-user "$fingerprint!" --detach-sign --output "$probe/probe.sig" -- "$probe/probe" 2>&1) || {
            rm -rf "$probe"
            echo "QUADTWIRL_SIGNING_KEY cannot sign without a terminal ($(tail -n 1 <<<"$said")): give its passphrase to its agent first (gpg-preset-passphrase), as docs/releasing.md says"
            return
        }
        rm -rf "$probe"
        said=$(unpublished_fault OpenPGP "$fingerprint" QUADTWIRL_SIGNING_KEY fingerprint)
        [[ -z $said ]] || {
            echo "$said"
            return
        }
    fi
    if [[ -n ${QUADTWIRL_MINISIGN_KEY:-} && -r $QUADTWIRL_MINISIGN_KEY ]]; then
        probe=$(mktemp -d) && echo probe >"$probe/probe" || return
        minisign -S -s "$QUADTWIRL_MINISIGN_KEY" -m "$probe/probe" -x "$probe/probe.minisig" </dev/null >/dev/null 2>&1 || {
            rm -rf "$probe"
            echo "QUADTWIRL_MINISIGN_KEY ($QUADTWIRL_MINISIGN_KEY) cannot sign without a terminal: minisign asks for its password; a release's minisign key has none (minisign -G -W), and is kept as the secret it is (docs/releasing.md)"
            return
        }
        minisign -R -s "$QUADTWIRL_MINISIGN_KEY" -p "$probe/public" >/dev/null 2>&1 && key=$(sed -n 2p "$probe/public") || {
            rm -rf "$probe"
            echo "QUADTWIRL_MINISIGN_KEY ($QUADTWIRL_MINISIGN_KEY): minisign cannot give its public key"
            return
        }
        rm -rf "$probe"
        said=$(unpublished_fault minisign "$key" QUADTWIRL_MINISIGN_KEY "public key")
        [[ -z $said ]] || {
            echo "$said"
            return
        }
    fi
    [[ -z ${QUADTWIRL_MINISIGN_KEY:-} || -r $QUADTWIRL_MINISIGN_KEY ]] ||
        echo "QUADTWIRL_MINISIGN_KEY ($QUADTWIRL_MINISIGN_KEY) cannot be read"
    if [[ -n ${QUADTWIRL_AUTHENTICODE_CERT:-}${QUADTWIRL_AUTHENTICODE_KEY:-}${QUADTWIRL_TSA_URL:-} ]]; then
        [[ -n ${QUADTWIRL_AUTHENTICODE_CERT:-} && -n ${QUADTWIRL_AUTHENTICODE_KEY:-} && -n ${QUADTWIRL_TSA_URL:-} ]] || {
            echo "QUADTWIRL_AUTHENTICODE_CERT, QUADTWIRL_AUTHENTICODE_KEY and QUADTWIRL_TSA_URL go together: the certificate, its key, and the time-stamping server"
            return
        }
        [[ -r $QUADTWIRL_AUTHENTICODE_CERT && -r $QUADTWIRL_AUTHENTICODE_KEY ]] ||
            echo "QUADTWIRL_AUTHENTICODE_CERT ($QUADTWIRL_AUTHENTICODE_CERT) or QUADTWIRL_AUTHENTICODE_KEY ($QUADTWIRL_AUTHENTICODE_KEY) cannot be read"
    fi
}
# Windows' signature of a program or an installer, time-stamped, so that it
# holds after the certificate expires.
sign_authenticode() { # file: signed in place, its mode kept
    local said
    said=$(osslsigncode sign -h sha256 -n quadtwirl -certs "$QUADTWIRL_AUTHENTICODE_CERT" -key "$QUADTWIRL_AUTHENTICODE_KEY" \
        -ts "$QUADTWIRL_TSA_URL" -in "$1" -out "$1.signed" 2>&1) && chmod --reference="$1" -- "$1.signed" && mv -- "$1.signed" "$1" || {
        rm -f -- "$1.signed"
        echo "$said" >&2
        return 1
    }
}
sign_openpgp() { # signature file [--armor]: a detached signature of the file
    signing_gpg --yes --local-user "$QUADTWIRL_SIGNING_KEY!" --detach-sign ${3:+"$3"} --output "$1" -- "$2"
}
# The legacy form, which signify-openbsd verifies too; the trusted comment
# is signed with it.
sign_minisign() { # signature file trusted-comment
    minisign -S -l -s "$QUADTWIRL_MINISIGN_KEY" -x "$1" -m "$2" -t "$3" >/dev/null
}

# How a release is signed, in the words of the last lines of a run and a
# check.
signed_as() { # signer...: in words
    local -A word=([openpgp]=OpenPGP [minisign]=minisign [authenticode]=Authenticode)
    local words='' signer
    (($#)) || {
        echo unsigned
        return
    }
    for signer in "${@:1:$#-1}"; do
        words+="${words:+, }${word[$signer]}"
    done
    echo "signed with ${words:+$words and }${word[${!#}]}"
}
