/* vornaltcore/vornaltcore.h: the whole native interface in one include.
 *
 * Includes every public header except vornaltcore/data_symbols.h, whose
 * one-letter table names are left to the programs that ask for them. */
#ifndef VORNALTCORE_VORNALTCORE_H
#define VORNALTCORE_VORNALTCORE_H

#include "vornaltcore/export.h"
#include "vornaltcore/version.h"
#include "vornaltcore/progress.h"
#include "vornaltcore/module.h"
#include "vornaltcore/package.h"
#include "vornaltcore/decompress.h"
#include "vornaltcore/crypto.h"
#include "vornaltcore/sm2.h"

#endif
