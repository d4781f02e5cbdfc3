/**
 * vornaltcore: qarc packages, Zstandard decompression into files, and SM2,
 * SM3, SM4, AES-128 and SHA-256 with their text forms, from the native
 * library libvornaltcore.so. Every function, type and interface of the
 * native module is available from here.
 */
export * from 'libvornaltcore.so';
