// The curve constants of the SM2 recommended curve (GB/T 32918.5) as
// exported data: eight 32-bit words per number, least significant first.
#include "vornaltcore/data_symbols.h"

extern "C" {

const uint32_t P[8] = {0xffffffff, 0xffffffff, 0x00000000, 0xffffffff,
                       0xffffffff, 0xffffffff, 0xffffffff, 0xfffffffe};
const uint32_t A[8] = {0xfffffffc, 0xffffffff, 0x00000000, 0xffffffff,
                       0xffffffff, 0xffffffff, 0xffffffff, 0xfffffffe};
const uint32_t B[8] = {0x4d940e93, 0xddbcbd41, 0x15ab8f92, 0xf39789f5,
                       0xcf6509a7, 0x4d5a9e4b, 0x9d9f5e34, 0x28e9fa9e};
const uint32_t N[8] = {0x39d54123, 0x53bbf409, 0x21c6052b, 0x7203df6b,
                       0xffffffff, 0xffffffff, 0xffffffff, 0xfffffffe};
const uint32_t G[16] = {0x334c74c7, 0x715a4589, 0xf2660be1, 0x8fe30bbf,
                        0x6a39c994, 0x5f990446, 0x1f198119, 0x32c4ae2c,
                        0x2139f0a0, 0x02df32e5, 0xc62a4740, 0xd0a9877c,
                        0x6b692153, 0x59bdcee3, 0xf4f6779c, 0xbc3736a2};

}
