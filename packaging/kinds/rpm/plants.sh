# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2154 # what .ci/plant-faults sets
# The faults .ci/plant-faults plants in the RPM packages, each by a
# function run where its row says, and the rows of plants_rpm.
rpm_of_another_architecture() { cp "$(file_of rpm aarch64)" "$(file_of rpm x86_64)"; }
rpm_holding_another_program() { # the x86_64 package, made of its archive with the x86 program in it
    local name
    name=$(archive_directory x86_64-linux-musl "$version")
    mkdir "$scratch/stage" "$scratch/rpm"
    tar -C "$scratch/stage" -xzf "$(file_of archive x86_64-linux-musl)"
    tar -xzf "$(file_of archive x86-linux-musl)" -O "$(archive_directory x86-linux-musl "$version")/quadtwirl" >"$scratch/stage/$name/quadtwirl"
    pack_archive "$scratch/stage" "$name" "$scratch/rpm/$(file_of archive x86_64-linux-musl)"
    make_rpm "$scratch/rpm/$(file_of archive x86_64-linux-musl)" "$version" x86_64 "$scratch/rpm"
    mv "$scratch/rpm/$(file_of rpm x86_64)" .
}
rpm_under_isc_alone() { # the x86_64 package, made of its archive with notices that name no library
    local name
    name=$(archive_directory x86_64-linux-musl "$version")
    mkdir "$scratch/stage" "$scratch/rpm"
    tar -C "$scratch/stage" -xzf "$(file_of archive x86_64-linux-musl)"
    sed -i '/^- .*), from /d' "$scratch/stage/$name/THIRD-PARTY-NOTICES"
    pack_archive "$scratch/stage" "$name" "$scratch/rpm/$(file_of archive x86_64-linux-musl)"
    make_rpm "$scratch/rpm/$(file_of archive x86_64-linux-musl)" "$version" x86_64 "$scratch/rpm"
    mv "$scratch/rpm/$(file_of rpm x86_64)" .
}
rpm_of_an_edited_recipe() { # sed-script: the x86_64 package, built as the release builds it, of quadtwirl.rpm.in as sed edits it
    local recipe_top=$scratch/recipe-top
    mkdir -p "$recipe_top" "$scratch/rpm"
    sed "$1" "$rpm_recipe" >"$recipe_top/quadtwirl.rpm.in"
    (rpm_recipe=$recipe_top/quadtwirl.rpm.in && make_rpm "$(file_of archive x86_64-linux-musl)" "$version" x86_64 "$scratch/rpm")
    mv "$scratch/rpm/$(file_of rpm x86_64)" .
}
# rpm -U of it erases coreutils, which it claims to replace.
rpm_obsoleting_coreutils() { rpm_of_an_edited_recipe 's/^Source1: .*/&\nObsoletes:      coreutils\nProvides:       coreutils/'; }
rpm_with_an_epoch() { rpm_of_an_edited_recipe 's/^Source1: .*/&\nEpoch:          1/'; }
rpm_compressed_with_zstd() { rpm_of_an_edited_recipe 's/^%global _binary_payload .*/%global _binary_payload w19.zstdio/'; }
rpm_pulled_in_by_glibc() { rpm_of_an_edited_recipe 's/^Source1: .*/&\nSupplements:    glibc/'; }
rpm_with_a_file_trigger() { rpm_of_an_edited_recipe 's/^%description$/%filetriggerin -p <lua> -- \/usr\/lib\nprint("planted")\n\n&/'; }
rpm_with_a_capability() { rpm_of_an_edited_recipe 's|^%{_bindir}/quadtwirl$|%caps(cap_dac_read_search=ep) &|'; } # reads any file
# Faults that no field check names, which the packages made again show.
rpm_describing_another_tool() { rpm_of_an_edited_recipe 's/^Summary: .*/Summary:        Swap the bytes of 16-bit words/'; }
rpm_unsigned() { cp "$release/$(file_of rpm x86_64)" .; }
# Bytes in the signed RPM's reserved space, which rpmkeys --checksig
# passes: no digest or signature covers it.
rpm_with_data_in_its_reserved_space() {
    python3 - "$(file_of rpm ppc64le)" <<'PLANT'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
count = struct.unpack(">I", data[104:108])[0]
store = 112 + 16 * count
for index in range(count):
    tag, _, offset, length = struct.unpack(">IIII", data[112 + 16 * index:128 + 16 * index])
    if tag == 1008:
        data[store + offset:store + offset + 6] = b"hidden"
open(sys.argv[1], "wb").write(data)
PLANT
}
rpm_signed_with_sha1() {
    cp "$release/$(file_of rpm s390x)" . &&
        rpmsign --define "__gpg $(command -v gpg)" --define "_gpg_path $QUADTWIRL_GNUPGHOME" --define "_gpg_name $QUADTWIRL_SIGNING_KEY!" \
            --define "_gpg_sign_cmd_extra_args --digest-algo sha1" --addsign "$(file_of rpm s390x)" >/dev/null 2>&1
}
rpm_signed_by_another_key() { cp "$release/$(file_of rpm aarch64)" . && with_the_other_key sign_rpm "$(file_of rpm aarch64)"; }

# A summary that rpmlint finds fault with, which no field check reads.
rpm_with_a_summary_ending_in_a_dot() { rpm_of_an_edited_recipe 's/^Summary: .*/&./'; }

plants_rpm() {
    faults+=(
    "rpm_signed_with_sha1|signed|openpgp-signatures|$(file_of rpm s390x): its signature is RSA/SHA1: an RPM is signed with RSA and SHA-256 or more"
    "rpm_with_data_in_its_reserved_space|signed|rpm-packages|$(file_of rpm ppc64le): its signature header's reserved space holds 6 bytes that are not zeros"
    "rpm_of_another_architecture|release|rpm-packages|$(file_of rpm x86_64): is quadtwirl $version 1 aarch64 ISC"
    "rpm_under_isc_alone|release|rpm-packages|$(file_of rpm x86_64): is quadtwirl $version 1 x86_64 ISC (name, version, release, architecture, licence), not quadtwirl $version 1 x86_64 ISC AND MIT AND Apache-2.0 WITH LLVM-exception"
    "rpm_holding_another_program|release|rpm-packages|$(file_of rpm x86_64): its program is not that of $(file_of archive x86_64-linux-musl)"
    "rpm_obsoleting_coreutils|release|rpm-packages|$(file_of rpm x86_64): its header has \"Provides: coreutils\", which packaging/release.json does not give it"
    "rpm_with_an_epoch|release|rpm-packages|$(file_of rpm x86_64): its header says \"Epoch: 1\", not \"Epoch: (none)\""
    "rpm_compressed_with_zstd|release|rpm-packages|$(file_of rpm x86_64): its header says \"Payload: cpio zstd 19\", not \"Payload: cpio gzip 9\""
    "rpm_pulled_in_by_glibc|release|rpm-packages|$(file_of rpm x86_64): its header has \"Supplements: glibc\""
    "rpm_with_a_file_trigger|release|rpm-packages|$(file_of rpm x86_64): its header has \"File trigger: /usr/lib\""
    "rpm_with_a_capability|release|rpm-packages|$(file_of rpm x86_64): its header says \"File: /usr/bin/quadtwirl flags= capabilities=cap_dac_read_search=ep\", not"
    "rpm_describing_another_tool|release|rpm-remade|$(file_of rpm x86_64): is not this commit's build of $(file_of archive x86_64-linux-musl): its tag Summary is Swap the bytes of 16-bit words, not Convert a file"
    "rpm_unsigned|signed|openpgp-signatures|$(file_of rpm x86_64): is not signed by the key given: $(file_of rpm x86_64): digests OK"
    "rpm_signed_by_another_key|signed|openpgp-signatures|$(file_of rpm aarch64): is not signed by the key given"
    "rpm_with_a_summary_ending_in_a_dot|release|rpmlint|rpmlint: quadtwirl.x86_64: W: summary-ended-with-dot"
    )
}
