# The fold table of the edit field from the system's own Mac OS Roman codec: letters with
# diacritics lose them (by Unicode decomposition), the curly quotes and the fraction slash and
# low quote become their ASCII forms, tab stays, carriage return becomes line feed, every
# other byte outside printable ASCII becomes "?". Prints the 256 results, one number a line.
import unicodedata

PUNCT = {210: '"', 211: '"', 212: "`", 213: "`", 218: "/", 226: ","}
for b in range(256):
    if 32 <= b <= 127:
        out = b
    elif b == 9:
        out = 9
    elif b == 13:
        out = 10
    elif b < 32:
        out = ord("?")
    elif b in PUNCT:
        out = ord(PUNCT[b])
    else:
        ch = bytes([b]).decode("mac_roman")
        base = unicodedata.normalize("NFD", ch)[0]
        out = ord(base) if base != ch and base.isascii() and base.isalpha() else ord("?")
    print(out)
