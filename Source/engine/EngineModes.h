#pragma once

// Process-wide modes of the record model and the code tables.

// 1: records are UTF-8 text cut by characters (the initial value); 2: records are bytes in
// the ANSI code page cut by byte lengths. A routine that sniffs a file may change it while
// it works and puts the old value back.
extern int StructEncodingMode;

// Storage mode of the code tables and record streams: 2 from the start, never changed.
extern int ParsingMode;
