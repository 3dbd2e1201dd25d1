# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2154 # what .ci/plant-faults sets
# The faults .ci/plant-faults plants in the archives' layout, documents,
# programs and signatures, each by a function run where its row says, and
# the rows of plants_archive.
# The file the check is to find unreadable, named for run_case.
unreadable_archive() { echo "$PWD/$(file_of archive mips-linux-musl)" >"$scratch/unreadable"; }
binary_with_debugging_information() {
    printf 'planted' >debug_info
    objcopy --add-section .debug_info=debug_info quadtwirl
    rm debug_info
}
binary_without_a_build_id() { objcopy --remove-section .note.gnu.build-id quadtwirl; }
binary_cut_short() { truncate -s 16000 quadtwirl; }
binary_replaced_by_a_script() { printf '#!/bin/sh\ncat "$1" >"$2"\n' >quadtwirl; }
binary_of_another_target() {
    tar -xzf "$release/$(file_of archive aarch64-linux-musl)" -O "$(archive_directory aarch64-linux-musl "$version")/quadtwirl" >quadtwirl
}
binary_of_the_other_byte_order() { # a little-endian MIPS64 program: it only exits
    printf 'void __start(void) { __asm__ volatile("li $v0, 5058\\n li $a0, 0\\n syscall"); }\n' >exits.c
    "$zig" cc -target mips64el-linux-none -O2 -nostdlib -static -s -o quadtwirl exits.c
    rm exits.c
}
binary_of_the_hard_float_abi() { # a 32-bit ARM program that passes floats in VFP registers: it only exits
    printf 'void _start(void) { __asm__ volatile("mov r7, #1\\n mov r0, #0\\n svc #0"); }\n' >exits.c
    "$zig" cc -target arm-linux-musleabihf -O2 -nostdlib -static -s -o quadtwirl exits.c
    rm exits.c
}
binary_with_an_executable_stack() { # the E flag in PT_GNU_STACK (type 0x6474e551) of a 64-bit ELF
    python3 - <<'EOF'
import struct
image = bytearray(open("quadtwirl", "rb").read())
table, size, count = struct.unpack_from("<Q", image, 32)[0], *struct.unpack_from("<HH", image, 54)
for entry in range(table, table + size * count, size):
    if struct.unpack_from("<I", image, entry)[0] == 0x6474E551:
        struct.pack_into("<I", image, entry + 4, struct.unpack_from("<I", image, entry + 4)[0] | 1)
open("quadtwirl", "wb").write(image)
EOF
}
binary_standing_in() { # [--dynamic] compiler options: a program that converts as quadtwirl does, but for the faults they name
    local link=-static
    [[ ${1:-} != --dynamic ]] || { link=-pie && shift; }
    cat >stand-in.c <<'EOF'
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#ifndef MISSING_STATUS
#define MISSING_STATUS 1
#endif
int main(int argc, char **argv)
{
    static unsigned char chunk[512];
    struct stat in_stat, out_stat;
#ifdef PAD_FF
    memset(chunk, 0xFF, sizeof chunk);
#endif
    FILE *in = argc == 3 ? fopen(argv[1], "rb") : NULL, *out;
#ifdef NEWER_PROCESSOR
    __asm__ volatile("vpxor %%ymm0, %%ymm0, %%ymm0" ::: "xmm0");
#endif
    if (in == NULL) {
        fprintf(stderr, "fopen failed %s\n", argv[1]);
        return MISSING_STATUS;
    }
    if (fstat(fileno(in), &in_stat) == 0 && S_ISDIR(in_stat.st_mode)) {
        fprintf(stderr, "fread failed %s: Is a directory\n", argv[1]);
        return 1;
    }
#ifndef NO_SAME_FILE_CHECK
    if (stat(argv[2], &out_stat) == 0 && in_stat.st_dev == out_stat.st_dev && in_stat.st_ino == out_stat.st_ino) {
        fprintf(stderr, "same file %s\n", argv[2]);
        return 1;
    }
#endif
    if ((out = fopen(argv[2], "wb")) == NULL)
        return 1;
    while (!feof(in)) {
        size_t n = fread(chunk, 1, sizeof chunk, in), m = (n + 3) / 4 * 4;
#ifdef WORD_FOR_AN_EMPTY_CHUNK
        if (m == 0)
            m = 4;
#endif
#ifdef DROP_LAST_BYTE
        if (n % 4 == 1)
            m = n - 1;
#endif
        for (size_t i = 0; i < m; i += 4) {
            unsigned char t = chunk[i];
            chunk[i] = chunk[i + 3];
            chunk[i + 3] = t;
            t = chunk[i + 1];
            chunk[i + 1] = chunk[i + 2];
            chunk[i + 2] = t;
        }
        if (m != 0)
            fwrite(chunk, m, 1, out);
    }
#ifdef SAYS_DONE
    puts("done");
#endif
    return fclose(out) == 0 ? 0 : 255;
}
EOF
    gcc -O2 "$link" -s "$@" -o quadtwirl stand-in.c
    rm stand-in.c
}
binary_standing_in_without_a_fault() { binary_standing_in; }
binary_with_a_word_too_many_after_a_whole_chunk() { binary_standing_in -DWORD_FOR_AN_EMPTY_CHUNK; }
binary_writing_on_standard_output() { binary_standing_in -DSAYS_DONE; }
binary_exiting_0_for_a_missing_input() { binary_standing_in -DMISSING_STATUS=0; }
binary_for_a_newer_processor() { binary_standing_in -DNEWER_PROCESSOR; }
binary_dropping_a_last_lone_byte() { binary_standing_in -DDROP_LAST_BYTE; }
binary_padding_with_ff() { binary_standing_in -DPAD_FF; }
binary_emptying_its_own_input() { binary_standing_in -DNO_SAME_FILE_CHECK; }
binary_renamed() { mv quadtwirl 'quadtwirl (1)'; }
hidden_file_in_an_archive() { touch .DS_Store; }
link_in_an_archive() { ln -sf quadtwirl.1 quadtwirl.1.html; }
html_without_a_section() { sed -i '/<h1 class="Sh" id="EXAMPLES"/d' quadtwirl.1.html; }
html_of_another_version() { sed -i "s/>quadtwirl $version</>quadtwirl 0.0.1</" quadtwirl.1.html; }
windows_check_that_passes_a_wrong_sum() { sed -i 's/\.Hash -eq /.Hash -ne /' windows.md; }
readme_installing_into_usr_bin() { sed -i 's|/usr/local/bin|/usr/bin|g' README.md; }
readme_naming_an_older_macos() { sed -i 's/macOS 11 or later/macOS 10.15 or later/g' README.md; }
licence_without_modify() { sed -i 's/copy, modify, and distribute/copy, and distribute/' LICENSE; }
changelog_of_the_version_before() { sed -i '1,/^ -- /d' CHANGELOG && sed -i '1{/^$/d}' CHANGELOG; }
page_of_another_date() { sed -i 's/^\.TH QUADTWIRL 1 [0-9-]*/.TH QUADTWIRL 1 2026-01-01/' quadtwirl.1; }
html_of_another_page() { sed -i 's/Convert a big-endian firmware image/Convert an image/' quadtwirl.1.html; }
link_to_a_missing_file() { echo 'See [the notes](docs/building.md).' >>README.md; }
utf16_replace() { # file old new: replaces a string of UTF-16, ended by a NUL as resources hold them, by another as long
    python3 - "$@" <<'EOF'
import sys
path, old, new = sys.argv[1], (sys.argv[2] + "\0").encode("utf-16-le"), (sys.argv[3] + "\0").encode("utf-16-le")
image = open(path, "rb").read()
assert old in image and len(old) == len(new)
open(path, "wb").write(image.replace(old, new))
EOF
}
exe_of_another_holder() { utf16_replace quadtwirl.exe "The quadtwirl authors; ISC licence" "Other Company Limited; ISC licence"; }
exe_of_another_version() { utf16_replace quadtwirl.exe "$version" "${version//?/9}"; }
exe_importing_another_dll() { # the import table's name of shell32, in ASCII
    python3 - <<'EOF'
image = open("quadtwirl.exe", "rb").read()
for old in (b"SHELL32.dll\0", b"shell32.dll\0", b"SHELL32.DLL\0"):
    if old in image:
        break
else:
    raise SystemExit("no import of shell32 found")
open("quadtwirl.exe", "wb").write(image.replace(old, b"SHELLX2.dll\0\0"[: len(old)]))
EOF
}
exe_replaced_by_another_program() {
    printf 'int main(void) { return 0; }\n' >other.c
    x86_64-w64-mingw32-gcc -O2 -s -o quadtwirl.exe other.c
    rm other.c
}
exe_header_set() { # field value: a field of the program's PE headers, set with pefile
    /usr/bin/python3 - "$@" <<'EOF'
import sys
import pefile
program = pefile.PE("quadtwirl.exe")
header, field = sys.argv[1].split(".")
setattr(getattr(program, header), field, int(sys.argv[2], 0))
data = program.write()
program.close()
open("quadtwirl.exe", "wb").write(data)
EOF
}
exe_for_the_gui() { exe_header_set OPTIONAL_HEADER.Subsystem 2; }
exe_without_aslr_or_dep() { exe_header_set OPTIONAL_HEADER.DllCharacteristics 0; }
exe_for_i386() { exe_header_set FILE_HEADER.Machine 0x14c; }
exe_asking_for_administrator() { # another program, whose manifest asks to run as administrator
    cat >admin.manifest <<'EOF'
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0"><trustInfo xmlns="urn:schemas-microsoft-com:asm.v3"><security><requestedPrivileges><requestedExecutionLevel level="requireAdministrator" uiAccess="false"/></requestedPrivileges></security></trustInfo></assembly>
EOF
    echo '1 24 "admin.manifest"' >admin.rc
    printf 'int main(void) { return 0; }\n' >other.c
    x86_64-w64-mingw32-windres admin.rc -O coff -o admin.o
    x86_64-w64-mingw32-gcc -O2 -s -o quadtwirl.exe other.c admin.o
    rm admin.manifest admin.rc admin.o other.c
}
slices_in_the_other_order() {
    "$lipo" -thin x86_64 quadtwirl -output x86_64
    "$lipo" -thin arm64 quadtwirl -output arm64
    "$lipo" -create arm64 x86_64 -output quadtwirl
    rm x86_64 arm64
}
slice_missing() {
    "$lipo" -thin x86_64 quadtwirl -output x86_64
    mv x86_64 quadtwirl
}
macho_edit() { # python statements on image, with slice(arch) giving a slice's offset
    python3 - "$1" <<'EOF'
import struct, sys
image = bytearray(open("quadtwirl", "rb").read())
def slice(cpu):
    for index in range(struct.unpack_from(">I", image, 4)[0]):
        arch, _, offset, _, _ = struct.unpack_from(">5I", image, 8 + 20 * index)
        if arch == cpu:
            return offset
exec(sys.argv[1])
open("quadtwirl", "wb").write(image)
EOF
}
# Signs a slice's pages again, as a linker would: the SHA-256 of each page
# into its code directory.
resign='
import hashlib
def resign(at):
    commands = struct.unpack_from("<I", image, at + 16)[0]
    cursor = at + 32
    for _ in range(commands):
        command, size = struct.unpack_from("<II", image, cursor)
        if command == 0x1D:
            blob = at + struct.unpack_from("<I", image, cursor + 8)[0]
        cursor += size
    for index in range(struct.unpack_from(">I", image, blob + 8)[0]):
        slot, offset = struct.unpack_from(">II", image, blob + 12 + 8 * index)
        if slot == 0:
            directory = blob + offset
    hashes, slots, limit = struct.unpack_from(">I", image, directory + 16)[0], *struct.unpack_from(">II", image, directory + 28)
    page = 1 << image[directory + 39]
    for number in range(slots):
        content = image[at + number * page : at + min((number + 1) * page, limit)]
        image[directory + hashes + 32 * number : directory + hashes + 32 * (number + 1)] = hashlib.sha256(content).digest()
'
arm64e_slice_signed_again() { # cpusubtype 2, in the fat header and the slice's own
    macho_edit "$resign"'
at = slice(0x0100000C)
for index in range(struct.unpack_from(">I", image, 4)[0]):
    if struct.unpack_from(">I", image, 8 + 20 * index)[0] == 0x0100000C:
        struct.pack_into(">I", image, 8 + 20 * index + 4, 2)
struct.pack_into("<I", image, at + 8, 2)
resign(at)'
}
slice_for_the_ios_simulator() { # LC_BUILD_VERSION's platform of the x86_64 slice, made 7
    macho_edit '
at = slice(0x01000007)
cursor = at + 32
for _ in range(struct.unpack_from("<I", image, at + 16)[0]):
    command, size = struct.unpack_from("<II", image, cursor)
    if command == 0x32:
        struct.pack_into("<I", image, cursor + 8, 7)
    cursor += size'
}
slice_of_another_build() { macho_edit 'image[slice(0x01000007) + 0x2000 + 10] ^= 1'; }
signed_slice_changed() { macho_edit 'image[slice(0x0100000C) + 0x4000 + 100] ^= 1'; }
slice_for_a_later_macos() { # LC_BUILD_VERSION's minos of the x86_64 slice, made 11.7
    macho_edit '
at = slice(0x01000007)
commands = struct.unpack_from("<I", image, at + 16)[0]
cursor = at + 32
for _ in range(commands):
    command, size = struct.unpack_from("<II", image, cursor)
    if command == 0x32:
        struct.pack_into("<I", image, cursor + 12, (11 << 16) | (7 << 8))
    cursor += size'
}
link_in_the_release() {
    local name
    name=$(file_of archive riscv64-linux-musl)
    mv "$name" "$scratch/$name"
    ln -s "$scratch/$name" "$name"
}
# Bytes outside a format's end, which some tools read and others do not:
# a second gzip member (tar -tzf stops before it; tar -tzif lists it),
# data after a tar's end, bytes after a zip's end record.
archive_with_a_second_gzip_member() {
    mkdir "$scratch/hidden" && echo 'echo hidden' >"$scratch/hidden/.profile" &&
        tar -C "$scratch/hidden" -c .profile | gzip -9n >>"$(file_of archive mips-linux-musl)"
}
archive_with_data_after_its_tar() {
    local name
    name=$(file_of archive mips64-linux-musl)
    { gzip -dc "$name" && echo 'hidden after the end of the tar'; } | gzip -9n >"$scratch/tar.gz" && cat "$scratch/tar.gz" >"$name"
}
zip_with_bytes_after_its_end() { echo 'hidden after the end record' >>"$(file_of archive x86_64-windows)"; }
archive_not_compressed() {
    local name
    name=$(file_of archive powerpc-linux-musl)
    gzip -dc "$name" >"$scratch/plain.tar"
    mv "$scratch/plain.tar" "$name"
}
archive_world_writable() { chmod 0666 "$(file_of archive riscv64-linux-musl)"; }
zip_compressed_with_bzip2() { # a method that .NET's ZipArchive, which Expand-Archive uses, cannot read
    local name
    name=$(archive_directory x86_64-windows "$version")
    mkdir "$scratch/unzipped"
    (cd "$scratch/unzipped" && unzip -q "$release/$(file_of archive x86_64-windows)" &&
        find "$name" | sort | zip -q -X -Z bzip2 -9 -@ "$scratch/bzip2.zip")
    mv "$scratch/bzip2.zip" "$(file_of archive x86_64-windows)"
    rm -rf "$scratch/unzipped"
}
musl_notice_removed() { # its section: from its rule to the next
    python3 - <<'EOF'
import re
text = open("THIRD-PARTY-NOTICES").read()
rule = "=" * 72
kept, cut = re.subn(rf"{rule}\nmusl [^\n]*\n{rule}\n.*?(?=\n{rule}\n)", "", text, count=1, flags=re.S)
assert cut == 1
open("THIRD-PARTY-NOTICES", "w").write(kept)
EOF
}
exe_unsigned_again() { # its mode kept
    osslsigncode remove-signature -in quadtwirl.exe -out unsigned.exe >/dev/null && chmod --reference=quadtwirl.exe unsigned.exe &&
        mv unsigned.exe quadtwirl.exe
}
exe_changed_after_signing() { printf 'X' | dd of=quadtwirl.exe bs=1 seek=20000 conv=notrunc status=none; }
exe_signed_by_another_ca() {
    exe_unsigned_again && QUADTWIRL_AUTHENTICODE_CERT=$other_keys/code-signing.pem QUADTWIRL_AUTHENTICODE_KEY=$other_keys/code-signing.key \
        sign_authenticode quadtwirl.exe
}
exe_signed_without_a_time_stamp() {
    exe_unsigned_again && osslsigncode sign -h sha256 -certs "$QUADTWIRL_AUTHENTICODE_CERT" -key "$QUADTWIRL_AUTHENTICODE_KEY" \
        -in quadtwirl.exe -out signed.exe >/dev/null && chmod --reference=quadtwirl.exe signed.exe && mv signed.exe quadtwirl.exe
}
exe_of_another_version_signed() { exe_unsigned_again && exe_of_another_version && sign_authenticode quadtwirl.exe; }
# What osslsigncode verifies and takes, and a strict verifier refuses; the
# installer's faults of the same kind (plants_msi) plant them with these.
authenticode_resigned() { # file osslsigncode-command option...: the file, so changed, its mode kept
    osslsigncode "$2" "${@:3}" -in "$1" -out "$1.planted" >/dev/null && chmod --reference="$1" "$1.planted" && mv "$1.planted" "$1"
}
signature_nested_of_another() { # file: another signature, of the other CA, nested in the file's own
    authenticode_resigned "$1" sign -nest -h sha256 -certs "$other_keys/code-signing.pem" -key "$other_keys/code-signing.key"
}
exe_with_a_nested_signature() { signature_nested_of_another quadtwirl.exe; }
exe_with_an_unauthenticated_blob() { authenticode_resigned quadtwirl.exe add -addUnauthenticatedBlob; }
exe_signed_with_sha1() {
    exe_unsigned_again && authenticode_resigned quadtwirl.exe sign -h sha1 -n quadtwirl -certs "$QUADTWIRL_AUTHENTICODE_CERT" \
        -key "$QUADTWIRL_AUTHENTICODE_KEY" -ts "$QUADTWIRL_TSA_URL"
}
exe_with_bytes_after_its_certificate_table() { printf 'planted' >>quadtwirl.exe; }
# A payload after the signature, inside the table, its lengths grown to
# hold it (CVE-2013-3900): the signature still verifies.
exe_with_data_in_its_certificate_table() {
    /usr/bin/python3 - <<'EOF'
import pefile, struct
data = bytearray(open("quadtwirl.exe", "rb").read())
directory = pefile.PE(data=bytes(data), fast_load=True).OPTIONAL_HEADER.DATA_DIRECTORY[4]
payload = b"planted!" * 4
data += payload
struct.pack_into("<I", data, directory.VirtualAddress, directory.Size + len(payload))
struct.pack_into("<II", data, directory.get_file_offset(), directory.VirtualAddress, directory.Size + len(payload))
open("quadtwirl.exe", "wb").write(data)
EOF
}

plants_archive() {
    faults+=(
    # Repacked as they were: the check must pass, or the faults below prove nothing.
    "untouched|x86_64-windows||"
    "slices_in_the_other_order|macos||"
    "unreadable_archive|release|release-files|$(file_of archive mips-linux-musl) cannot be read: Permission denied"
    "archive_world_writable|release||"
    "zip_compressed_with_bzip2|release|archive-layout|is compressed with method 12, not stored or deflated"
    "archive_with_a_second_gzip_member|release|archive-layout|bytes after its gzip stream (another member, or other data), which tar -tz does not list"
    "archive_with_data_after_its_tar|release|archive-layout|$(file_of archive mips64-linux-musl): holds data after the end of its tar"
    "zip_with_bytes_after_its_end|release|archive-layout|$(file_of archive x86_64-windows): holds 28 bytes after its end record"
    "untouched|x86_64-linux-musl|archive-layout|carries a pax header: SCHILY.xattr.security.capability|--owner=0 --group=0 --numeric-owner --format=pax --pax-option=SCHILY.xattr.security.capability:=planted"
    "link_in_the_release|release|release-files|$(file_of archive riscv64-linux-musl), which is not a regular file"
    "archive_not_compressed|release|archive-layout|$(file_of archive powerpc-linux-musl): is not compressed with gzip"
    "binary_renamed|x86_64-linux-musl|archive-layout|holds '$(archive_directory x86_64-linux-musl "$version")/quadtwirl (1)', which it should not"
    "hidden_file_in_an_archive|macos|archive-layout|holds $(archive_directory macos "$version")/.DS_Store, which it should not"
    "link_in_an_archive|s390x-linux-musl|archive-layout|quadtwirl.1.html is a link or special file, not a file"
    "untouched|arm-linux-musleabi|archive-layout|arm-linux-musleabi names its owner daemon:daemon; an archive names none|--owner=daemon:0 --group=daemon:0"
    "link_to_a_missing_file|mipsel-linux-musl|archive-documents|README.md links to docs/building.md, which the archive lacks"
    "html_without_a_section|x86_64-linux-musl|archive-documents|the HTML manual's sections are not those of quadtwirl.1"
    "html_of_another_version|x86_64-windows|archive-documents|the HTML manual is not that of version $version"
    "windows_check_that_passes_a_wrong_sum|x86_64-windows|archive-documents|$(file_of archive x86_64-windows): windows.md is not the commit's"
    "readme_installing_into_usr_bin|riscv64-linux-musl|archive-documents|$(file_of archive riscv64-linux-musl): README.md is not the commit's"
    "readme_naming_an_older_macos|macos|archive-documents|$(file_of archive macos): README.md is not the commit's"
    "licence_without_modify|aarch64-linux-musl|archive-documents|$(file_of archive aarch64-linux-musl): LICENSE is not the commit's"
    "changelog_of_the_version_before|mips-linux-musl|archive-documents|$(file_of archive mips-linux-musl): CHANGELOG is not the commit's"
    "page_of_another_date|powerpc-linux-musl|archive-documents|$(file_of archive powerpc-linux-musl): quadtwirl.1 is not the commit's"
    "html_of_another_page|x86-linux-musl|archive-documents|$(file_of archive x86-linux-musl): quadtwirl.1.html is not the commit's"
    "binary_cut_short|x86_64-linux-musl|elf-headers|the x86_64-linux-musl binary is cut short"
    "binary_replaced_by_a_script|riscv64-linux-musl|elf-headers|the riscv64-linux-musl binary is not an ELF file"
    "binary_of_another_target|mips-linux-musl|elf-headers|the mips-linux-musl binary is ELF64, little endian, AArch64, not ELF32, big endian, MIPS R3000"
    "binary_of_the_other_byte_order|mips64-linux-musl|elf-headers|the mips64-linux-musl binary is ELF64, little endian, MIPS R3000, not ELF64, big endian, MIPS R3000"
    "binary_with_debugging_information|x86_64-linux-musl|elf-headers|the x86_64-linux-musl binary carries debugging information"
    "binary_without_a_build_id|x86_64-linux-musl|elf-headers|the x86_64-linux-musl binary has no build ID"
    "binary_of_the_hard_float_abi|arm-linux-musleabi|elf-headers|the arm-linux-musleabi binary's flags (0x5000400, Version5 EABI, hard-float ABI) do not name its archive's ABI, soft-float ABI"
    "binary_with_an_executable_stack|x86_64-linux-musl|elf-headers|the x86_64-linux-musl binary asks for an executable stack"
    # A program that converts as it should, but is not the one the packages and the bill of materials name.
    "binary_standing_in_without_a_fault|x86_64-linux-musl|rpm-packages|$(file_of rpm x86_64): its program is not that of $(file_of archive x86_64-linux-musl)"
    "binary_with_a_word_too_many_after_a_whole_chunk|x86_64-linux-musl|conversions|the x86_64-linux-musl binary does not convert its 0-byte input exactly"
    "binary_writing_on_standard_output|x86_64-linux-musl|conversions|the x86_64-linux-musl binary writes on standard output"
    "binary_exiting_0_for_a_missing_input|x86_64-linux-musl|conversions|the x86_64-linux-musl binary gives status 0 and \"fopen failed missing\" for missing out, not 1"
    "binary_for_a_newer_processor|x86_64-linux-musl|conversions|the x86_64-linux-musl binary fails on its 0-byte input"
    "binary_dropping_a_last_lone_byte|x86_64-linux-musl|conversions|the x86_64-linux-musl binary does not convert its 1-byte input exactly"
    "binary_padding_with_ff|x86_64-linux-musl|conversions|the x86_64-linux-musl binary does not convert its 1-byte input exactly"
    "binary_emptying_its_own_input|x86_64-linux-musl|conversions|the x86_64-linux-musl binary gives status 0 and \"\" for same same, not 1 and \"same file same\""
    "exe_importing_another_dll|x86_64-windows|exe-headers|quadtwirl.exe imports a DLL that not every Windows has"
    "exe_of_another_version|x86_64-windows|exe-version|quadtwirl.exe: its version resource lacks \"FileVersion: $version\""
    "exe_of_another_holder|x86_64-windows|exe-version|quadtwirl.exe: its version strings are not the release's: < LegalCopyright: Copyright (c) 2026 The quadtwirl authors; ISC licence > LegalCopyright: Copyright (c) 2026 Other Company Limited; ISC licence"
    "slice_missing|macos|macos-slices|the macOS binary lacks the arm64 slice"
    "slice_for_a_later_macos|macos|macos-slices|the x86_64 slice of the macOS binary is not for macOS 11.0: x86_64 minos 11.7"
    "slice_of_another_build|macos|macos-slices|the x86_64 slice of the macOS binary is not this commit's build of x86_64-macos"
    "signed_slice_changed|macos|macos-slices|the arm64 slice of the macOS binary has no signature that holds: arm64 minos 11.0 platform 1 cpusubtype 0 signature page 1 differs"
    "arm64e_slice_signed_again|macos|macos-slices|the arm64 slice of the macOS binary is not for every arm64 processor (cpusubtype 0): arm64 minos 11.0 platform 1 cpusubtype 2 signature valid"
    "slice_for_the_ios_simulator|macos|macos-slices|the x86_64 slice of the macOS binary is not for macOS (platform 1): x86_64 minos 11.0 platform 7"
    "exe_replaced_by_another_program|x86_64-windows|exe-conversions|quadtwirl.exe does not convert its 0-byte input exactly"
    "exe_for_the_gui|x86_64-windows|exe-headers|quadtwirl.exe is not a console program: its subsystem is 2, not 3"
    "exe_without_aslr_or_dep|x86_64-windows|exe-headers|quadtwirl.exe: its DllCharacteristics (0x0000) lack ASLR (0x60) or DEP (0x100)"
    "exe_for_i386|x86_64-windows|exe-headers|quadtwirl.exe is a program for I386, not AMD64"
    "exe_asking_for_administrator|x86_64-windows|exe-headers|quadtwirl.exe: its manifest asks for requireAdministrator"
    "musl_notice_removed|x86_64-linux-musl|archive-documents|$(file_of archive x86_64-linux-musl): THIRD-PARTY-NOTICES is not what the toolchains that built it contain"
    "exe_changed_after_signing|signed:x86_64-windows|authenticode|quadtwirl.exe: its Authenticode signature does not hold against the CAs given: Calculated message digest"
    "exe_signed_by_another_ca|signed:x86_64-windows|authenticode|quadtwirl.exe: its Authenticode signature does not hold against the CAs given:"
    "exe_signed_without_a_time_stamp|signed:x86_64-windows|authenticode|quadtwirl.exe: its Authenticode signature has no time stamp"
    "exe_of_another_version_signed|signed:x86_64-windows|authenticode|quadtwirl.exe: without its signature, it is not this commit's build of x86_64-windows"
    "exe_with_a_nested_signature|signed:x86_64-windows|authenticode|quadtwirl.exe: holds a second signature, nested in its signature's unauthenticated attributes"
    "exe_with_an_unauthenticated_blob|signed:x86_64-windows|authenticode|quadtwirl.exe: its signature has the unauthenticated attribute 1.3.6.1.4.1.42921.1.2.1: none but its time stamp is taken"
    "exe_signed_with_sha1|signed:x86_64-windows|authenticode|quadtwirl.exe: its signature's digest is SHA1: an Authenticode signature is SHA-256 or more"
    "exe_with_bytes_after_its_certificate_table|signed:x86_64-windows|authenticode|quadtwirl.exe: holds 7 bytes after its certificate table, which no signature covers"
    "exe_with_data_in_its_certificate_table|signed:x86_64-windows|authenticode|bytes past its signature that are not the padding's zeros, which no signature covers"
    )
}
