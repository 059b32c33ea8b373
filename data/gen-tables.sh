#!/bin/sh
# Regenerates the language tables lang*.tab from the C library's code page
# converters (iconv). Run from any directory; writes next to this script.
# The tables are committed, so building never needs this script.
#
#   lang0_common.tab    DOS code page 437, upper half (0x80-0xFF)
#   lang1_french.tab    code page 437, with the French capitals it lacks taken
#                       from their code page 850 positions
#   lang2_german.tab    code page 437 (it holds every German letter)
#   lang3_spanish.tab   code page 437, with the Spanish and Italian accented
#                       capitals it lacks taken from code page 850
#   lang4_japanese.tab  Shift-JIS double-byte codes (code page 932), lead byte
#                       in the high half; user-defined codes (private use) left out
set -e
LC_ALL=C
export LC_ALL
here=$(cd "$(dirname "$0")" && pwd)

# Unicode value of the bytes given as octal escapes, in code page $1; empty
# when the code page has no character there.
uni() {
  printf "$2" | iconv -f "$1" -t UTF-16BE 2>/dev/null | od -An -tx1 | tr -d ' \n'
}

oct() { printf '\\%o' "$1"; }

# single_table FILE TITLE OVERRIDE-BYTES...: code page 437 upper half, the
# listed bytes taken from code page 850 instead.
single_table() {
  out=$1; title=$2; shift 2
  {
    echo "# $title"
    echo "# game code, Unicode character"
    b=128
    while [ $b -le 255 ]; do
      src=CP437
      for o in "$@"; do [ "$o" = "$b" ] && src=CP850; done
      u=$(uni $src "$(oct $b)")
      if [ -n "$u" ]; then
        if [ $src = CP850 ]; then
          printf '0x%02X 0x%s  # code page 850\n' $b "$(echo $u | tr a-f A-F)"
        else
          printf '0x%02X 0x%s\n' $b "$(echo $u | tr a-f A-F)"
        fi
      fi
      b=$((b + 1))
    done
  } > "$here/$out"
}

single_table lang0_common.tab "Common: DOS code page 437, upper half"
# A-grave A-circumflex E-grave E-circumflex E-diaeresis I-circumflex
# I-diaeresis O-circumflex U-grave U-circumflex
single_table lang1_french.tab "French: code page 437 with the French capitals from code page 850" \
  183 182 212 210 211 215 216 226 235 234
single_table lang2_german.tab "German: DOS code page 437, upper half"
# A-acute A-grave E-grave I-acute I-grave O-acute O-grave U-acute U-grave
single_table lang3_spanish.tab "Spanish and Italian: code page 437 with the accented capitals from code page 850" \
  181 183 212 214 222 224 227 233 235

# Japanese: every lead byte 0x81-0x9F and 0xE0-0xFC with every trail byte
# 0x40-0x7E and 0x80-0xFC, one conversion per code.
{
  echo "# Japanese: Shift-JIS double-byte codes (code page 932)"
  echo "# game code (lead byte high), Unicode character"
  for lead in $(seq 129 159) $(seq 224 252); do
    for trail in $(seq 64 126) $(seq 128 252); do
      u=$(uni CP932 "$(oct $lead)$(oct $trail)")
      [ ${#u} -eq 4 ] || continue
      case $u in e[0-9a-f][0-9a-f][0-9a-f]|f[0-8][0-9a-f][0-9a-f]) continue ;; esac
      printf '0x%02X%02X 0x%s\n' $lead $trail "$(echo $u | tr a-f A-F)"
    done
  done
} > "$here/lang4_japanese.tab"
