# Writes FILE's SHA-256 into FILE.sum (the digest alone: no path, so that clones in other folders agree).
#   cmake -DFILE=<file> -P Checksum.cmake
file(SHA256 "${FILE}" digest)
file(WRITE "${FILE}.sum" "${digest}\n")
