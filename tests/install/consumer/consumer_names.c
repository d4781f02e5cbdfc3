/* A C program that uses the short names the library's data tables carry
 * (N, S, G, P) for its own things before including the public headers: the
 * umbrella header and every public header but vornaltcore/data_symbols.h
 * must leave those names alone. It then checks the version macros against
 * the library's run-time version and asks each family for a status text. */
#define N 16
#define S "own S"
static double G = 0.5;
static int P(int x) { return x * N; }

#include <vornaltcore/vornaltcore.h>

#include <vornaltcore/crypto.h>
#include <vornaltcore/decompress.h>
#include <vornaltcore/export.h>
#include <vornaltcore/module.h>
#include <vornaltcore/package.h>
#include <vornaltcore/sm2.h>
#include <vornaltcore/version.h>

#include <stdio.h>
#include <string.h>

#define VN_TEXT(x) #x
#define VN_NUMBER(x) VN_TEXT(x)

int main(void) {
  static const char macros[] = VN_NUMBER(VORNALTCORE_VERSION_MAJOR) "." VN_NUMBER(
      VORNALTCORE_VERSION_MINOR) "." VN_NUMBER(VORNALTCORE_VERSION_PATCH);
  const char *texts[4];
  int i;
  if (P(1) != 16 || strcmp(S, "own S") != 0 || G != 0.5) {
    fprintf(stderr, "the program's own names were changed\n");
    return 1;
  }
  if (strcmp(macros, __VORNALT_LIBSDKCORE_VERSION__) != 0) {
    fprintf(stderr, "version macros %s, library %s\n", macros, __VORNALT_LIBSDKCORE_VERSION__);
    return 1;
  }
  texts[0] = vn_sdkcore_qarc_status_text(VN_QARC_ERR_NOT_FOUND);
  texts[1] = vn_sdkcore_decompress_status_text(VN_DECOMPRESS_ERR_DECODE);
  texts[2] = vn_sdkcore_codec_status_text(VN_CODEC_OTHER_MARKER);
  texts[3] = vn_sdkcore_sm2_status_text(VN_SM2_ERR_TOO_SMALL);
  for (i = 0; i < 4; ++i) {
    if (texts[i] == NULL || strcmp(texts[i], "unknown status") == 0) {
      fprintf(stderr, "no status text from family %d\n", i);
      return 1;
    }
  }
  printf("C consumer with its own N, S, G, P: version %s\n", macros);
  return 0;
}
