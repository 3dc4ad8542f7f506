#pragma once

// Exact 128-bit integers for sums of amounts that can overflow 64 bits.
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;
