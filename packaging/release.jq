# SPDX-License-Identifier: ISC
# Reads packaging/release.json, the one description of the release's files,
# for packaging/common.sh: jq -L packaging --slurpfile presets
# CMakePresets.json 'include "release"; ...' packaging/release.json. Every
# look-up of a kind, an architecture or a field that the description lacks
# is an error that names it.

def kind($kind):
    .kinds[$kind] // error("packaging/release.json has no kind \"\($kind)\"");

def kinds: .kinds | keys_unsorted[];

# The architectures of a kind, each with its fields; the archives' are
# those CMakePresets.json names, in its order, each once. Where some of a
# kind's files are built from source and some made of an archive, the
# latter take the fields of "of_archive" where they give none of their own.
# A kind that signs another has that kind's architectures, and no fields.
def architectures($kind):
    kind($kind) as $k
    | if $k.signs then architectures($k.signs) | map({key, value: {}})
      elif $k.architectures == "presets" then
        reduce ($presets[0].configurePresets[] | .vendor.quadtwirl // {} | select(.archive)) as $p
            ([]; if any(.[]; .key == $p.archive) then . else . + [{key: $p.archive, value: {format: ($p.format // "tar.gz")}}] end)
      elif $k.architectures == null then [{key: "", value: {}}]
      elif ($k.architectures | type) == "object" then
        $k.architectures | to_entries | map(if .value.archive then .value = ($k.of_archive // {}) + .value else . end)
      else error("packaging/release.json: the architectures of \"\($kind)\" are neither \"presets\" nor an object")
      end;

def architecture($kind; $arch):
    (architectures($kind) | map(select(.key == $arch)) | .[0].value)
    // error("packaging/release.json: \"\($kind)\" has no architecture \"\($arch)\"");

# A file's name: the kind's template, filled in; a placeholder left over is
# an error. A signature is named as the file it signs, with its suffix.
def file_name($kind; $version; $arch):
    if kind($kind).signs then file_name(kind($kind).signs; $version; $arch) + kind($kind).suffix else
    (kind($kind).name // error("packaging/release.json: \"\($kind)\" has no name")) as $template
    | (architecture($kind; $arch) + {version: $version, release: .release, architecture: $arch}) as $values
    | reduce ($values | to_entries[] | select(.value | type == "string")) as $v
        ($template; gsub("\\{\($v.key)\\}"; $v.value))
    | if test("[{}]") then error("packaging/release.json: the name of \"\($kind)\" leaves \(.) unfilled") else . end
    end;

# The tools that making (or checking) needs: "TOOL PACKAGE" lines, each once.
def tools($use):
    [.kinds[] | .tools[$use] // {} | to_entries[] | "\(.key) \(.value)"] | unique[];

# A name as the README gives it for every architecture at once: the
# template with a word of the shell's in place of the architecture.
def file_name_with($kind; $version; $word):
    if kind($kind).signs then file_name_with(kind($kind).signs; $version; $word) + kind($kind).suffix else
    .release as $release
    | kind($kind).name
    | gsub("\\{version\\}"; $version) | gsub("\\{release\\}"; $release) | gsub("\\{architecture\\}"; $word)
    end;

# Every fact the scripts look up, one a line for packaging/common.sh to
# load at once: KIND, ARCHITECTURE, FIELD and VALUE, parted by the unit
# separator (0x1F, which no field holds, and which read does not fold), a kind's own
# fields with an empty architecture, an array a line per item; each file's
# name with all but the version filled in (@version@ stands for it); the
# release number and the pinned Zigs' paths, and the architectures of each
# kind in order ("architectures", an empty one for a kind of one file).
def facts:
    def line($kind; $arch; $field; $value):
        if ($value | type) == "array" then $value[] | "\($kind)\u001f\($arch)\u001f\($field)\u001f\(.)"
        elif ($value | type) == "string" or ($value | type) == "boolean" then "\($kind)\u001f\($arch)\u001f\($field)\u001f\($value)"
        else empty end;
    . as $top
    | line(""; ""; "release"; .release), line(""; ""; "zig"; .toolchains.zig), line(""; ""; "zig_dev"; .toolchains.zig_dev),
      (kinds as $kind | $top
        | line($kind; ""; "kind"; $kind),
          (kind($kind) | to_entries[] | select(.key != "architectures" and .key != "name" and .key != "suffix") | line($kind; ""; .key; .value)),
          (architectures($kind)[] as $a
            | line($kind; ""; "architectures"; $a.key),
              ($a.value | to_entries[] | line($kind; $a.key; .key; .value)),
              line($kind; $a.key; "name"; $top | file_name($kind; "@version@"; $a.key))));
